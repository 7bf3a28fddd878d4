# testing/TestNamespace.cpp compiled once for all test and fuzz programs: linked into a
# program, it gives the process a namespace of its own before anything runs.
# quorvel_test_namespace_private_shm also gives it a /dev/shm of its own, for programs
# that start JACK servers.
include_guard(GLOBAL)
foreach(variant quorvel_test_namespace quorvel_test_namespace_private_shm)
  add_library(${variant} OBJECT ${CMAKE_SOURCE_DIR}/testing/TestNamespace.cpp)
  target_include_directories(${variant} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${variant} PRIVATE QUORVEL_TEST_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(${variant} PUBLIC platform_core)
endforeach()
target_compile_definitions(quorvel_test_namespace_private_shm PRIVATE QUORVEL_TEST_PRIVATE_SHM=1)
