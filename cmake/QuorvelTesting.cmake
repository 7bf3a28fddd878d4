include(GoogleTest)

# quorvel_add_test(<name> SOURCES <files...> LIBS <targets...> [LOCKS <resource>])
# One test executable per folder; each case becomes its own CTest test.
# LOCKS names a machine-wide resource that tests must not use at the same time:
# "registry" for anything that maps the fixed shared-memory names or starts the server;
# "jack" for tests on a private JACK server, which also get the label "jack" so that
# scripts/test can run them on their own after the rest.
# PIPEWIRE (with LOCKS jack) runs the cases a second time on PipeWire's JACK, as tests
# named "pipewire.<case>" with the label "pipewire-jack" (which "ctest -L jack" and
# "-L pipewire" both select, so they too run apart from the rest): the program runs with
# PipeWire's libjack (LD_LIBRARY_PATH as pw-jack sets it), and testing/JackServer.h then
# starts pipewire instead of jackd.
set(QUORVEL_PIPEWIRE_JACK_LIBS "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack")
function(quorvel_add_test name)
  cmake_parse_arguments(T "PIPEWIRE" "" "SOURCES;LIBS;LOCKS" ${ARGN})
  # Every test program runs in a namespace of its own (testing/TestNamespace.cpp).
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/testing/TestNamespace.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_core GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUORVEL_TEST_STAGE_ROOT="${QUORVEL_STAGE_ROOT}" QUORVEL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set(props TIMEOUT 120)
  # One lock per test: the properties reach the discovered tests as a flat list, where a
  # second lock would be read as a property name. Each test program has a namespace of
  # its own, so the JACK lock is the one that matters for tests that hold both.
  if("jack" IN_LIST T_LOCKS)
    list(APPEND props RESOURCE_LOCK jack LABELS jack)
    target_compile_definitions(${name} PRIVATE QUORVEL_TEST_PRIVATE_SHM=1)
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
      PROPERTIES TIMEOUT 120 RESOURCE_LOCK jack LABELS pipewire-jack ENVIRONMENT LD_LIBRARY_PATH=${QUORVEL_PIPEWIRE_JACK_LIBS})
  endif()
endfunction()

# quorvel_check_exports(<module target> <symbol...>)
# A test that the module's dynamic symbols are exactly its entry points.
function(quorvel_check_exports target)
  string(REPLACE ";" "," expected "${ARGN}")
  add_test(NAME ${target}.Exports
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DEXPECTED=${expected}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
endfunction()
