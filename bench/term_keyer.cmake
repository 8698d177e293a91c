# The keyer's element lengths while the terminal draws at full speed and
# while it is throttled (a slow SSH link, a paused tmux client).
# Run: build/bench_term_keyer
add_executable(bench_term_keyer ${CMAKE_SOURCE_DIR}/bench/term_keyer.cpp)
target_link_libraries(bench_term_keyer PRIVATE util Threads::Threads)
add_dependencies(bench_term_keyer vesnokat)
target_compile_definitions(bench_term_keyer PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
