# bench/audio_keying: the sound lines' element lengths in their audio (the
# wav line's file, the audio line through a private PulseAudio server) under
# a full load without real-time priority, and the audio line's idle CPU.
# Run: build/bench_audio_keying [--minutes N] [--no-load] [--line wav|audio]
if(TARGET vesnokat)
  add_executable(bench_audio_keying ${CMAKE_SOURCE_DIR}/bench/audio_keying.cpp)
  target_include_directories(bench_audio_keying PRIVATE ${CMAKE_SOURCE_DIR}/tests/host/serial ${CMAKE_SOURCE_DIR}/tests
    ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_audio_keying PRIVATE vesnokat_modem vk_fake_tty Threads::Threads)
  add_dependencies(bench_audio_keying vesnokat)
  target_compile_definitions(bench_audio_keying PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
endif()
