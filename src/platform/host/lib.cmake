# The host platform: the real terminal (ncursesw), the modem lines and the
# speaker, the steady clock and the exit cleanups.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
find_package(Threads REQUIRED)
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_host STATIC ${HOST_SOURCES})
target_link_libraries(vesnokat_host PUBLIC vesnokat_system PkgConfig::NCURSESW PkgConfig::ALSA Threads::Threads)
