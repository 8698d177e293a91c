# What `cmake --install` puts under the prefix: the four programs in bin,
# their manual pages (docs/man/*.1.in, with the version filled in, gzipped as
# Debian keeps them) in share/man/man1, the example station that new station
# directories are made from in share/vesnokat/station (tools/vesnokat/tool.cmake
# points the program there), and the user's documents with the package's
# copyright and changelog in share/doc/vesnokat.
include(GNUInstallDirs)
set(VK_PROGRAMS vesnokat vesnokat-log vesnokat-sim vesnokat-skim)
install(TARGETS ${VK_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# `cmake --build build --target programs` builds what is installed, whatever else the build holds.
add_custom_target(programs DEPENDS ${VK_PROGRAMS})

# The pages are made when cmake runs (an edited page runs it again): build/man/NAME.1
# to read with man -l, and NAME.1.gz to install.
find_program(VK_GZIP gzip REQUIRED)
file(GLOB VK_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1.in)
foreach(page ${VK_MAN_PAGES})
  get_filename_component(name ${page} NAME_WLE)
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
  execute_process(COMMAND ${VK_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/man/${name} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/station/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesnokat/station)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/manual.md ${CMAKE_SOURCE_DIR}/docs/hardware.md
        ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's maintainer, who signs its changelog too: -DVESNOKAT_MAINTAINER,
# or Debian's DEBFULLNAME and DEBEMAIL, or the project's own maintainers' name.
if(NOT VESNOKAT_MAINTAINER)
  if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(VESNOKAT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(VESNOKAT_MAINTAINER "VESNOKAT maintainers <maintainers@vesnokat.invalid>")
  endif()
endif()
# A native package's changelog, one entry for this version, dated by
# SOURCE_DATE_EPOCH when it is set (a reproducible build), else by now.
string(TIMESTAMP VK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND ${VK_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/debian/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vesnokat)
