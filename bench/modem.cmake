# The sound-card receiver's error rate on white noise and the HF channel
# model, against minimodem and (--fldigi) fldigi: build/modem_cer.
add_executable(modem_cer ${CMAKE_SOURCE_DIR}/bench/modem_cer.cpp)
target_link_libraries(modem_cer PRIVATE vesnokat_nearend vesnokat_farend vesnokat_modem vesnokat_system)
target_compile_definitions(modem_cer PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
