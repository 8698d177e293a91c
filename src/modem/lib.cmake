# The sound-card modem's DSP: demodulator, modulator and audio files. It
# links libsndfile and nothing of ALSA, Hamlib or the terminal.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
file(GLOB MODEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_modem STATIC ${MODEM_SOURCES})
target_include_directories(vesnokat_modem PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vesnokat_modem PUBLIC PkgConfig::SNDFILE)
