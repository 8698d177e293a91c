# The decoder's tolerance of a real line: speed error and short glitches.
# Run: build/bench_codec
add_executable(bench_codec ${CMAKE_SOURCE_DIR}/bench/codec_tolerance.cpp)
target_link_libraries(bench_codec PRIVATE vesnokat_simlib)
target_compile_definitions(bench_codec PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
