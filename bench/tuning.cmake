# The tuning display's CPU cost: its analysis and picture in-process, and the
# whole program on the wav line with the display closed and open, and on a
# band of eight stations with the band map open (the skimmer running).
# Run: build/bench_tuning_display [SECONDS]
# The keyer's timing with the display open: build/bench_term_keyer --tuning
add_executable(bench_tuning_display ${CMAKE_SOURCE_DIR}/bench/tuning_display.cpp)
target_link_libraries(bench_tuning_display PRIVATE vesnokat_nearend vesnokat_farend vesnokat_modem util Threads::Threads)
add_dependencies(bench_tuning_display vesnokat)
target_compile_definitions(bench_tuning_display PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
