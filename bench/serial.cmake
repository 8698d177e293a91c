# bench/serial_line_bench: the millisecond delay's error and the serial
# line's idle CPU share and detection delay on the fake device.
add_executable(serial_line_bench ${CMAKE_SOURCE_DIR}/bench/serial_line_bench.cpp)
target_link_libraries(serial_line_bench PRIVATE vk_fake_tty vesnokat_host)

# bench/program_idle_bench: the whole program's idle CPU share and detection delay.
if(TARGET vesnokat)
  add_executable(program_idle_bench ${CMAKE_SOURCE_DIR}/bench/program_idle_bench.cpp)
  target_link_libraries(program_idle_bench PRIVATE vk_fake_tty)
  add_dependencies(program_idle_bench vesnokat)
endif()
