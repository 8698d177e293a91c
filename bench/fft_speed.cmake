# The transforms side by side (the old hand-written radix-2, FFTW, liquid-dsp)
# and the filter bank's cost: build/fft_speed.
add_executable(fft_speed ${CMAKE_SOURCE_DIR}/bench/fft_speed.cpp)
target_include_directories(fft_speed SYSTEM PRIVATE ${LIQUID_INCLUDE_DIR})
target_link_libraries(fft_speed PRIVATE vesnokat_modem)
