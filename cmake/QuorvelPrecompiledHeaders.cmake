# The standard library's headers that most of the system's sources parse, precompiled once
# per library of many sources: parsing them took about half of such a source's compile
# time. Each library has its own (a precompiled header serves only sources compiled with
# the same options), and only where it has enough sources to pay for building it. Not
# under a compiler launcher: ccache takes no source compiled with a precompiled header
# unless told to. The tests' own sources have theirs (QuorvelTesting).
set(QUORVEL_PRECOMPILED_MIN_SOURCES 6)
set(QUORVEL_PRECOMPILED_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream>
  <string> <thread> <utility> <vector>)

# The libraries among targets (the system's and the tools', not the tests') that have
# enough sources get the precompiled standard headers.
function(quorvel_precompile_library_headers targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER_EQUAL QUORVEL_PRECOMPILED_MIN_SOURCES)
      target_precompile_headers(${target} PRIVATE ${QUORVEL_PRECOMPILED_HEADERS})
    endif()
  endforeach()
endfunction()
