# The screen's costs: the clock of every main-loop pass, the redraw, a window.
# Run: build/bench_screen
add_executable(bench_screen ${CMAKE_SOURCE_DIR}/bench/screen_bench.cpp)
target_link_libraries(bench_screen PRIVATE vesnokat_simlib)
