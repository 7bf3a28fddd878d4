# What `cmake --install` puts beside the system root (<prefix>/lib/quorvel): the server
# as a command in <prefix>/bin, a desktop entry and an icon; and the .deb that CPack
# makes of the same install. Files made by install code are added to the install's
# manifest (install_manifest.txt; as every entry there, without DESTDIR), so that
# removing what it lists leaves nothing behind.
include(GNUInstallDirs)
set(QUORVEL_INSTALLED_SERVER ${QUORVEL_INSTALL_ROOT}/${QUORVEL_SERVER_APP}/Contents/MacOS/QuorvelServer)

# <prefix>/bin/quorvel-server, a relative link into the root, so that the tree may move.
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK \"../${QUORVEL_INSTALLED_SERVER}\" \"\${bin}/quorvel-server\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvel-server\")
  message(STATUS \"Installing: \${bin}/quorvel-server\")")

# The desktop entry names the server where this install puts it (the prefix given to
# `cmake --install`, which may differ from the configured one).
install(CODE "
  set(QUORVEL_SERVER_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${QUORVEL_INSTALLED_SERVER}\")
  set(apps \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  configure_file(\"${CMAKE_SOURCE_DIR}/resources/desktop/quorvel.desktop.in\" \"\${apps}/quorvel.desktop\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/quorvel.desktop\")
  message(STATUS \"Installing: \${apps}/quorvel.desktop\")")
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quorvel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Haldmere <support@haldmere.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control music software from a hardware controller")
# The programs look for the root where they were configured to lie, so the package
# installs under that same prefix (configure with -DCMAKE_INSTALL_PREFIX=/usr for a .deb).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries the programs link (JACK, libplist, tinyxml, cairo, Avahi, ...) found by
# dpkg-shlibdeps; JACK itself (jackd2 or PipeWire's) and xdg-open named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "jackd2 | pipewire-jack, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "a2jmidid")
include(CPack)
