# The sound-card modem's DSP: demodulator, modulator, audio files, the
# receiver's channel out of an I/Q stream, the skimmer's filter bank. It
# links libsndfile, liquid-dsp (the filter bank, the channel's oscillator
# and resampler, the filter designs) and FFTW (the transforms), and nothing
# of ALSA, Hamlib or the terminal.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# liquid-dsp ships no pkg-config file.
find_path(LIQUID_INCLUDE_DIR liquid/liquid.h REQUIRED)
find_library(LIQUID_LIBRARY liquid REQUIRED)
file(GLOB MODEM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_modem STATIC ${MODEM_SOURCES})
target_include_directories(vesnokat_modem PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(vesnokat_modem SYSTEM PRIVATE ${LIQUID_INCLUDE_DIR})
target_link_libraries(vesnokat_modem PUBLIC PkgConfig::SNDFILE PkgConfig::FFTW3F ${LIQUID_LIBRARY})
