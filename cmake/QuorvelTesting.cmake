include(GoogleTest)
include(QuorvelTestNamespace)

# quorvel_add_test(<name> SOURCES <files...> LIBS <targets...> [LOCKS <resource>] [PRIVATE_SHM])
# One test executable per folder; each case becomes its own CTest test.
# LOCKS names a machine-wide resource that tests must not use at the same time:
# "registry" for anything that maps the fixed shared-memory names or starts the server;
# "jack" for tests on a private JACK server. These share nothing: each program has a
# namespace, a /dev/shm and JACK servers of its own. They get the label "jack" instead of
# a lock, so that scripts/test runs them after the rest, more at a time than the machine
# has cores (they mostly wait on their servers and programs).
# PIPEWIRE (with LOCKS jack) runs the cases a second time on PipeWire's JACK, as tests
# named "pipewire.<case>" with the label "pipewire-jack" (which "ctest -L jack" and
# "-L pipewire" both select, so they too run apart from the rest): the program runs with
# PipeWire's libjack (LD_LIBRARY_PATH as pw-jack sets it), and testing/JackServer.h then
# starts pipewire instead of jackd.
# UMOCKDEV runs the program with umockdev's preload library, under which the USB units of
# testing/UmockdevUsb.h reach its libusb; a sanitizer build's runtime must come first in
# the preload list, so it is named before it.
# PRIVATE_SHM gives a program that holds no JACK lock a /dev/shm of its own all the same
# (one whose programs look for a JACK server).
set(QUORVEL_PIPEWIRE_JACK_LIBS "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack")
set(QUORVEL_UMOCKDEV_PRELOAD "libumockdev-preload.so.0")
if(QUORVEL_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE QUORVEL_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QUORVEL_UMOCKDEV_PRELOAD "${QUORVEL_ASAN_RUNTIME}:${QUORVEL_UMOCKDEV_PRELOAD}")
endif()

# The tests' own code (their sources, the helpers of testing/ and of each tests folder)
# is compiled without optimisation in every build: what they check is the system's code,
# built as the build says, and an optimised test source took twice as long to compile
# (the larger part of a clean build on a small machine). Programs the tests start are the
# system's or tools/' own and keep the build's optimisation.
set(QUORVEL_TEST_CODE_OPTIONS -O0)

# The headers nearly every test source parses (GoogleTest, GoogleMock and the standard
# library's most used parts) precompiled once for all test programs: parsing them took a
# tenth of a clean build's time per test source. Not under a compiler launcher: ccache
# takes no source compiled with a precompiled header unless told to.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quorvel_test_headers.cpp CONTENT "")
  add_library(quorvel_test_headers OBJECT ${CMAKE_BINARY_DIR}/quorvel_test_headers.cpp)
  # Compiled as a test program's sources are: GCC takes a precompiled header only into a
  # source compiled for the same kind of code (a position-independent executable).
  set_target_properties(quorvel_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(quorvel_test_headers PRIVATE -fPIE)
  target_link_libraries(quorvel_test_headers PRIVATE GTest::gmock)
  target_compile_options(quorvel_test_headers PRIVATE ${QUORVEL_TEST_CODE_OPTIONS})
  target_precompile_headers(quorvel_test_headers PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <sstream> <string> <thread> <vector>)
endif()
function(quorvel_add_test name)
  cmake_parse_arguments(T "PIPEWIRE;PRIVATE_SHM;UMOCKDEV" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${QUORVEL_TEST_CODE_OPTIONS})
  if(TARGET quorvel_test_headers)
    target_precompile_headers(${name} REUSE_FROM quorvel_test_headers)
  endif()
  # Every test program runs in a namespace of its own (testing/TestNamespace.cpp), and
  # one that starts JACK servers with a /dev/shm of its own.
  if("jack" IN_LIST T_LOCKS OR T_PRIVATE_SHM)
    target_link_libraries(${name} PRIVATE quorvel_test_namespace_private_shm)
  else()
    target_link_libraries(${name} PRIVATE quorvel_test_namespace)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_core GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUORVEL_TEST_STAGE_ROOT="${QUORVEL_STAGE_ROOT}" QUORVEL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set(props TIMEOUT 120)
  if(T_UMOCKDEV)
    target_link_libraries(${name} PRIVATE quorvel_testing_umockdev)
    list(APPEND props ENVIRONMENT LD_PRELOAD=${QUORVEL_UMOCKDEV_PRELOAD})
  endif()
  # One lock per test: the properties reach the discovered tests as a flat list, where a
  # second lock would be read as a property name. Each test program has a namespace of
  # its own, and tests on JACK servers hold none.
  if("jack" IN_LIST T_LOCKS)
    list(APPEND props LABELS jack)
  elseif(T_LOCKS)
    list(GET T_LOCKS 0 lock)
    list(APPEND props RESOURCE_LOCK ${lock})
  endif()
  # Listing a program's cases is part of every ctest run after a build: on a loaded
  # machine a sanitizer build's program can take longer than the default 5 s to list
  # them, and a listing that times out fails the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  if(T_PIPEWIRE AND "jack" IN_LIST T_LOCKS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "pipewire."
      PROPERTIES TIMEOUT 120 LABELS pipewire-jack ENVIRONMENT LD_LIBRARY_PATH=${QUORVEL_PIPEWIRE_JACK_LIBS})
  endif()
endfunction()

# The targets of the tests' own code (quorvel_folder_targets) take its options; the fuzz
# programs, which run the parsers as fast as they can, are in a folder of their own.
function(quorvel_leave_test_code_unoptimised targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${QUORVEL_TEST_CODE_OPTIONS})
    endif()
  endforeach()
endfunction()

# quorvel_check_exports(<module target> <symbol...>)
# A test that the module's dynamic symbols are exactly its entry points.
function(quorvel_check_exports target)
  string(REPLACE ";" "," expected "${ARGN}")
  add_test(NAME ${target}.Exports
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DEXPECTED=${expected}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()
