# What `cmake --install` puts beside the system root (<prefix>/lib/quorvel): the server
# as a command in <prefix>/bin, a desktop entry and the icons, the server's manual page,
# the copyright and the changelog, the udev rule of the USB controllers; in the root, the
# tools to try it without hardware; and the .deb that CPack makes of the same install.
# Files made by install code are added to the install's manifest (install_manifest.txt;
# as every entry there, without DESTDIR), so that removing what it lists leaves nothing
# behind.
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
# The status item's icon, drawn in the theme's symbolic grey so that panels may give it
# their own foreground colour (and it shows on dark and light panels when they do not).
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quorvel-status-symbolic.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)

# The udev rule that lets the user at the computer open the USB controllers the server
# drives itself; udev reads <prefix>/lib/udev/rules.d for the prefixes /usr (the .deb)
# and /usr/local.
install(FILES ${CMAKE_SOURCE_DIR}/resources/udev/70-quorvel.rules DESTINATION lib/udev/rules.d)

# The simulated controller and the test client program, with which a user tries the
# system without hardware; in the root, off the PATH, as they are no everyday commands.
install(TARGETS sim-controller test-client RUNTIME DESTINATION ${QUORVEL_INSTALL_ROOT}/tools)

# The documentation every Debian package has. The changelog and the manual page are
# compressed as Debian's tools compress them (gzip -9n: no name or time stamp in them).
set(QUORVEL_PACKAGE_TEXTS ${CMAKE_SOURCE_DIR}/resources/package)
file(STRINGS ${QUORVEL_PACKAGE_TEXTS}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^quorvel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "resources/package/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()
find_program(QUORVEL_GZIP gzip REQUIRED)
set(packaged ${CMAKE_BINARY_DIR}/package-texts)
configure_file(${QUORVEL_PACKAGE_TEXTS}/quorvel-server.1.in ${packaged}/quorvel-server.1 @ONLY)
configure_file(${QUORVEL_PACKAGE_TEXTS}/changelog ${packaged}/changelog COPYONLY)
foreach(text quorvel-server.1 changelog)
  add_custom_command(OUTPUT ${packaged}/${text}.gz
    COMMAND ${QUORVEL_GZIP} -9nf ${packaged}/${text} -k
    DEPENDS ${packaged}/${text} VERBATIM)
  list(APPEND packaged_texts ${packaged}/${text}.gz)
endforeach()
add_custom_target(quorvel_package_texts ALL DEPENDS ${packaged_texts})
install(FILES ${packaged}/quorvel-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVEL_PACKAGE_TEXTS}/copyright ${packaged}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Haldmere <support@haldmere.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control music software from a hardware controller")
# (Without apostrophes: CPack writes them as the XML entity.)
set(CPACK_PACKAGE_DESCRIPTION_FILE ${QUORVEL_PACKAGE_TEXTS}/description)
# The programs ship stripped; their debug information goes into a package of its own
# (quorvel-dbgsym, found by the programs' build ids).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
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
