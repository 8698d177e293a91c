# The Linux host: the real terminal (ncursesw), key decoding, the serial
# line, the sound lines (ALSA, push-to-talk through a serial port or
# Hamlib), the demo line, the speaker, the steady clock and the cleanups at
# every end, the SDR line (SoapySDR). Only this library links ncursesw, ALSA,
# Hamlib and SoapySDR.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(HAMLIB REQUIRED IMPORTED_TARGET hamlib)
pkg_check_modules(SOAPYSDR REQUIRED IMPORTED_TARGET SoapySDR)
find_package(Threads REQUIRED)
# The Hamlib connection alone (rig_link.*), which the simulator links too,
# for its dummy rig in virtual time.
add_library(vesnokat_rig STATIC ${CMAKE_CURRENT_LIST_DIR}/rig_link.cpp)
target_include_directories(vesnokat_rig PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vesnokat_rig PUBLIC vesnokat_nearend PkgConfig::HAMLIB)
file(GLOB HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER HOST_SOURCES EXCLUDE REGEX "/rig_link\\.cpp$")
add_library(vesnokat_host STATIC ${HOST_SOURCES})
target_link_libraries(vesnokat_host PUBLIC vesnokat_rig vesnokat_nearend vesnokat_farend vesnokat_modem vesnokat_system
  PkgConfig::NCURSESW PkgConfig::ALSA PkgConfig::HAMLIB PkgConfig::SOAPYSDR Threads::Threads)
