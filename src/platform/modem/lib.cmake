# The sound-card modem: demodulator, modulator and audio files (libsndfile).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
file(GLOB MODEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/modem/*.cpp)
add_library(vesnokat_modem STATIC ${MODEM_SOURCES})
target_include_directories(vesnokat_modem PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vesnokat_modem PUBLIC PkgConfig::SNDFILE)
target_link_libraries(vesnokat_simlib PUBLIC vesnokat_modem)
# The host program's sound-card lines (host_lines.cpp) use ALSA and a helper
# thread; push-to-talk (ptt.cpp) a serial port or Hamlib.
pkg_check_modules(MODEM_ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(HAMLIB REQUIRED IMPORTED_TARGET hamlib)
find_package(Threads REQUIRED)
target_link_libraries(vesnokat_modem PUBLIC PkgConfig::MODEM_ALSA PkgConfig::HAMLIB Threads::Threads)
if(TARGET vesnokat_host)
  target_link_libraries(vesnokat_host PUBLIC vesnokat_modem)
endif()
