# Installs the game as a Debian game is laid out, and packs it as a .deb with CPack
# (scripts/package.sh): the program in games/, a desktop entry and its icon, the man page
# coinpusher(6) made from docs/cli.md, and the licence and changes under doc/coinpusher.
include(GNUInstallDirs)

# Who answers for the package; set it to the studio's own address when publishing one.
set(COINPUSHER_PACKAGE_CONTACT "The coinpusher authors <coinpusher@example.org>"
    CACHE STRING "Maintainer of the Debian package, \"Name <address>\"")

install(TARGETS coinpusher RUNTIME DESTINATION games)
install(FILES data/coinpusher.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128 256 512)
  install(FILES data/icons/coinpusher-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME coinpusher.png)
endforeach()

# The man page and the compressed changes, made at build time from the texts in the tree.
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(AWK_PROGRAM NAMES awk mawk gawk REQUIRED)
set(MAN_PAGE ${CMAKE_BINARY_DIR}/coinpusher.6.gz)
string(TIMESTAMP MAN_DATE "%Y-%m-%d" UTC)
add_custom_command(
  OUTPUT ${MAN_PAGE}
  COMMAND ${AWK_PROGRAM} -v version=${PROJECT_VERSION} -v date=${MAN_DATE} -f ${CMAKE_SOURCE_DIR}/cmake/man_page.awk
          ${CMAKE_SOURCE_DIR}/docs/cli.md > ${CMAKE_BINARY_DIR}/coinpusher.6
  COMMAND ${GZIP_PROGRAM} -9nf ${CMAKE_BINARY_DIR}/coinpusher.6
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/cli.md ${CMAKE_SOURCE_DIR}/cmake/man_page.awk
  COMMENT "Making the man page coinpusher(6) from docs/cli.md"
  VERBATIM)
# CHANGELOG.md as it is, and the short Debian changelog a package carries, pointing to it.
set(CHANGES ${CMAKE_BINARY_DIR}/CHANGELOG.md.gz)
add_custom_command(
  OUTPUT ${CHANGES}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${CHANGES}
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  VERBATIM)
string(TIMESTAMP CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${CMAKE_BINARY_DIR}/changelog
     "coinpusher (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}; its changes are in CHANGELOG.md.gz beside this file.\n\n"
     " -- ${COINPUSHER_PACKAGE_CONTACT}  ${CHANGELOG_DATE}\n")
set(DEBIAN_CHANGES ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${DEBIAN_CHANGES}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_BINARY_DIR}/changelog > ${DEBIAN_CHANGES}
  DEPENDS ${CMAKE_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(install_texts ALL DEPENDS ${MAN_PAGE} ${CHANGES} ${DEBIAN_CHANGES})
install(FILES ${MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# Debian reads the licence from doc/NAME/copyright, in its machine-readable form.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" LICENSE_TEXT "${LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" LICENSE_TEXT "${LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " LICENSE_TEXT " ${LICENSE_TEXT}")
configure_file(cmake/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CHANGES} ${DEBIAN_CHANGES} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME coinpusher)
set(CPACK_PACKAGE_VENDOR "The coinpusher authors")
set(CPACK_PACKAGE_CONTACT "${COINPUSHER_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "single-player 3D coin pusher arcade game")
# CPack puts the summary first; lines stay under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tap the zone above the board to drop coins. A pusher shoves them over the\n"
       "front edge, where they pay out coins, experience and crypto-currency.\n"
       "Special coins raise walls, rain coins, drop prizes and blast the board.\n"
       "Prizes form eight collection sets that sell for currency or better\n"
       "multipliers, and the currency buys upgrades. Three boards open with the\n"
       "player's level.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are the shared libraries the program links, found by dpkg-shlibdeps, and the
# font and drivers it opens at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1-mesa-dri | libgl1")
set(CPACK_STRIP_FILES ON)
# Bind every symbol at start, as Debian builds its own programs.
target_link_options(coinpusher PRIVATE -Wl,-z,relro,-z,now)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
