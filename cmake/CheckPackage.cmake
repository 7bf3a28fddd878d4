# cmake -DBUILD=<build folder> -DCPACK=<cpack> [-DEXPECTED=<path,...>] [-DMAX_BYTES=<n>]
#       [-DLINTIAN=<lintian> [-DLINTIAN_OPTIONS=<option>]] -P CheckPackage.cmake
# Packs the build as a distribution does (a .deb for the prefix /usr) and fails unless the
# package carries every expected path, no program or library in it keeps its symbols or
# debug information, the .deb has at most MAX_BYTES, and lintian finds no error in it.
# It is packed as the one component everything belongs to (under the package's own name),
# whose install lists what it installed in a file of its own: the build's
# install_manifest.txt belongs to the tests of `cmake --install`.
set(out "${BUILD}/package-check")
file(REMOVE_RECURSE "${out}")
set(options -D CPACK_PACKAGING_INSTALL_PREFIX=/usr -D CPACK_DEB_COMPONENT_INSTALL=ON
  -D CPACK_COMPONENTS_ALL=Unspecified -D CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME=quorvel)
if(NOT MAX_BYTES AND NOT LINTIAN)
  # Only the contents count: neither compressed nor scanned for its library dependencies.
  list(APPEND options -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF -D CPACK_DEBIAN_COMPRESSION_TYPE=none)
endif()
execute_process(COMMAND "${CPACK}" -G DEB -B "${out}" ${options}
  WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(REMOVE "${BUILD}/install_manifest_Unspecified.txt")
file(GLOB package "${out}/*.deb")
if(NOT result EQUAL 0 OR NOT package)
  message(FATAL_ERROR "cpack made no package:\n${log}")
endif()

function(fail text)
  file(REMOVE_RECURSE "${out}")
  message(FATAL_ERROR "${package}: ${text}")
endfunction()

file(SIZE "${package}" bytes)
message(STATUS "${package}: ${bytes} bytes")
if(MAX_BYTES AND bytes GREATER MAX_BYTES)
  fail("${bytes} bytes, more than ${MAX_BYTES}")
endif()

execute_process(COMMAND dpkg-deb --contents "${package}" OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  fail("dpkg-deb cannot read it")
endif()
string(REPLACE "," ";" expected "${EXPECTED}")
foreach(path IN LISTS expected)
  string(FIND "${listing}" " .${path}\n" at)
  if(at EQUAL -1)
    fail("it does not carry ${path}:\n${listing}")
  endif()
endforeach()

# What `file` says of every file in it: an ELF file that keeps its symbol table or its
# debug information is "not stripped".
execute_process(COMMAND dpkg-deb -x "${package}" "${out}/tree" RESULT_VARIABLE result)
file(GLOB_RECURSE files LIST_DIRECTORIES false "${out}/tree/*")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C file ${files}
  OUTPUT_VARIABLE kinds RESULT_VARIABLE described)
if(NOT result EQUAL 0 OR NOT described EQUAL 0)
  fail("its files cannot be unpacked and looked at")
endif()
string(REGEX MATCHALL "[^\n]*ELF[^\n]*not stripped" unstripped "${kinds}")
if(unstripped)
  string(REPLACE ";" "\n" unstripped "${unstripped}")
  fail("programs and libraries that keep their symbols or debug information:\n${unstripped}")
endif()

if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --fail-on error ${LINTIAN_OPTIONS} "${package}"
    RESULT_VARIABLE result OUTPUT_VARIABLE found ERROR_VARIABLE found)
  message(STATUS "lintian:\n${found}")
  if(NOT result EQUAL 0)
    fail("lintian finds errors:\n${found}")
  endif()
endif()
file(REMOVE_RECURSE "${out}")
