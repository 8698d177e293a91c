# The sound-card modem's DSP: demodulator, modulator, audio files, the
# receiver's channel out of an I/Q stream. It links libsndfile and
# liquid-dsp, and nothing of ALSA, Hamlib or the terminal.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# liquid-dsp ships no pkg-config file.
find_path(LIQUID_INCLUDE_DIR liquid/liquid.h REQUIRED)
find_library(LIQUID_LIBRARY liquid REQUIRED)
file(GLOB MODEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_modem STATIC ${MODEM_SOURCES})
target_include_directories(vesnokat_modem PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(vesnokat_modem PRIVATE ${LIQUID_INCLUDE_DIR})
target_link_libraries(vesnokat_modem PUBLIC PkgConfig::SNDFILE ${LIQUID_LIBRARY})
