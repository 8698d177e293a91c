# The skimmer node under hostile clients: the skimmer's and the network
# thread's processor time, the keying's element lengths and the program's
# memory, alone and with 200 connections that never read, a megabyte
# without a line end, telnet negotiation without end and connections that
# come and go. Run: build/bench_spot_clients [SECONDS]
add_executable(bench_spot_clients ${CMAKE_SOURCE_DIR}/bench/spot_clients.cpp)
target_link_libraries(bench_spot_clients PRIVATE vesnokat_farend vesnokat_modem util Threads::Threads)
target_include_directories(bench_spot_clients PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(bench_spot_clients vesnokat)
target_compile_definitions(bench_spot_clients PRIVATE VK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
