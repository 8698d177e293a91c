# vesnokat: the program in a real terminal, on the host platform.
include(GNUInstallDirs)
file(GLOB VESNOKAT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(vesnokat ${VESNOKAT_SOURCES})
target_include_directories(vesnokat PRIVATE ${CMAKE_SOURCE_DIR}/tools)
# The station's settings file is TOML, read by toml++.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)
target_link_libraries(vesnokat PRIVATE vesnokat_host vesnokat_station PkgConfig::TOMLPLUSPLUS)

# Where a new station directory is copied from: the source tree's example
# station for the program in its build directory, the installed one
# (cmake/install.cmake) beside the installed program's bin directory.
file(RELATIVE_PATH VESNOKAT_STATION_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/vesnokat/station")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/station_setup.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  VESNOKAT_STATION_FROM_BINDIR="${VESNOKAT_STATION_FROM_BINDIR}"
  VESNOKAT_BUILD_DIR="$<TARGET_FILE_DIR:vesnokat>"
  VESNOKAT_SOURCE_STATION="${CMAKE_SOURCE_DIR}/examples/station")
