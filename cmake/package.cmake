# The Debian package: `cpack -G DEB` in the build directory (or
# scripts/package.sh) makes vesnokat_VERSION_ARCH.deb from the install rules
# of cmake/install.cmake under /usr. Its Depends come from dpkg-shlibdeps:
# the Debian packages of the shared libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesnokat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VESNOKAT_MAINTAINER}")  # cmake/install.cmake
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "RTTY terminal for radio amateurs, with a Cyrillic shift")
set(CPACK_PACKAGE_DESCRIPTION
  "VESNOKAT sends and receives five-unit start-stop code (RTTY) through a simple
external modem on a serial port's modem lines, through a sound card, or with a
built-in practice partner. It shows an 80x25 colour text screen in any UTF-8
terminal, sends canned calls and message files from the function keys and
keeps a QSO log with callsign lookup, in the station files of the DOS program.
vesnokat-log lists the log and exports it as ADIF; vesnokat-sim runs the
program in virtual time; vesnokat-skim lists every RTTY station of a
recording with its callsign and text.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
