# What `cmake --install` puts under the prefix: the four programs in bin,
# their manual pages (docs/man/*.1.in, with the version filled in) in
# share/man/man1, the example station that new station directories are made
# from in share/vesnokat/station (tools/vesnokat/tool.cmake points the
# program there), and the user's documents in share/doc/vesnokat.
include(GNUInstallDirs)
install(TARGETS vesnokat vesnokat-log vesnokat-sim vesnokat-skim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB VK_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1.in)
foreach(page ${VK_MAN_PAGES})
  get_filename_component(name ${page} NAME_WLE)
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${name} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/station/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vesnokat/station)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/manual.md ${CMAKE_SOURCE_DIR}/docs/hardware.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
