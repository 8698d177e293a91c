# bench/sdr_line: the terminal program's CPU on the SDR line (SoapySDR's
# audio module on a private PulseAudio server), at 48, 96 and 192 kHz, with
# the band map's skimmer off and on, on noise and on a band of stations.
# Run: build/bench_sdr_line [--seconds N] [--rates 48000,96000,192000]
if(TARGET vesnokat)
  add_executable(bench_sdr_line ${CMAKE_SOURCE_DIR}/bench/sdr_line.cpp)
  target_include_directories(bench_sdr_line PRIVATE ${CMAKE_SOURCE_DIR}/tests/host/serial ${CMAKE_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_sdr_line PRIVATE vesnokat_farend vesnokat_modem vk_fake_tty Threads::Threads)
  add_dependencies(bench_sdr_line vesnokat)
  target_compile_definitions(bench_sdr_line PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
endif()
