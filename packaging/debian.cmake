# SPDX-License-Identifier: GPL-2.0-or-later
# A Debian package from this build:
#   cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
#         -DZANTU_TESTS=OFF -DZANTU_BENCH=OFF
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
# The shared-library scan finds what the programs link; the SVG plugin that
# draws the icons and pictures is loaded at run time, so it is named here.
set(ZANTU_DEBIAN_RELEASE 1 CACHE STRING "Debian revision of the package")
set(ZANTU_DEBIAN_MAINTAINER "Zantu developers <zantu@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/zantu)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright DESTINATION ${deb_doc})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME zantu)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.Debian.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz
    COMMAND ${GZIP_EXECUTABLE} -9nc changelog.Debian > changelog.Debian.gz
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${deb_doc})
endif()

# The udev rule that idles a board when a parallel port appears; udev reads
# lib/udev/rules.d under /usr and under /usr/local.
set(ZANTU_CLI_INSTALLED ${CMAKE_INSTALL_FULL_BINDIR}/zantu-cli)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/60-zantu-reset.rules.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/60-zantu-reset.rules @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/60-zantu-reset.rules DESTINATION lib/udev/rules.d)

set(CPACK_PACKAGE_NAME zantu)
set(CPACK_PACKAGE_VENDOR "Zantu developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for 8051 microcontrollers on a printer-port board")
# Lines as they stand in the control file (CPack does not wrap them).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Zantu drives a printer-port device programmer board for 8051-family"
  "microcontrollers with flash or EPROM program memory: AT89C51, AT89C52,"
  "AT89C55, AT89S51, AT89S52, AT89S53, AT89S8252, AT89C55WD, AT89C51RC,"
  "AT89C1051, AT89C1051U, AT89C2051, AT89C4051, D87C51 and D87C52. It reads,"
  "blank-checks, programs, verifies and locks the chip in the board's socket,"
  "from Intel HEX, binary or S-record files."
  ""
  "It comes as a Qt window (zantu) and a command-line tool (zantu-cli), and"
  "has a built-in simulated board for trying it without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZANTU_DEBIAN_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZANTU_DEBIAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(ZANTU_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
  # Qt's own texts (file dialogs, standard buttons) in Chinese.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
