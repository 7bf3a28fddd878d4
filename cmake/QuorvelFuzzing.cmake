# The libFuzzer build: every library is compiled with coverage for the fuzzer and with
# AddressSanitizer and UndefinedBehaviorSanitizer, and tests/fuzz makes one program per
# parser of outside input. Only a compiler that knows -fsanitize=fuzzer (clang) can;
# with another one the targets are left out and the build says so.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] QUORVEL_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)

if(NOT QUORVEL_HAVE_LIBFUZZER)
  message(WARNING "${CMAKE_CXX_COMPILER} cannot build libFuzzer targets; configure with "
                  "CC=clang CXX=clang++ (scripts/fuzz does) to get them")
  return()
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# Every target's name, program and seed corpus, one per line, for scripts/fuzz.
set(QUORVEL_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
file(WRITE ${QUORVEL_FUZZ_LIST} "")
add_custom_target(fuzz_targets)
include(QuorvelTestNamespace)

# quorvel_add_fuzz_target(<name> SOURCES <files...> LIBS <targets...>)
# The seed corpus is tests/fuzz/corpus/<name>; the program runs in a namespace of its own.
function(quorvel_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  add_executable(${target} ${F_SOURCES})
  target_link_libraries(${target} PRIVATE ${F_LIBS} quorvel_fuzz_support quorvel_test_namespace platform_core)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${target} PRIVATE QUORVEL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_targets ${target})
  file(APPEND ${QUORVEL_FUZZ_LIST}
       "${name} ${CMAKE_BINARY_DIR}/fuzz/${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}\n")
endfunction()
