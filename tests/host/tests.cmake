# The Linux host: key decoding and the demo line in-process, the sound lines
# and the real program driven through tmux.
file(GLOB host_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(test_host ${host_test_sources})
target_link_libraries(test_host PRIVATE vesnokat_host vk_test_support GTest::gtest_main util)
add_dependencies(test_host vesnokat vesnokat-sim)
target_compile_definitions(test_host PRIVATE VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
# Each runs the real program on the real clock, with its threads, tmux and
# the sound server beside it: two processors each, so that a suite run at
# -j N on N processors leaves them room and their timing holds.
gtest_discover_tests(test_host DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 PROCESSORS 2)

# The real-clock practice contact: its own program, run alone, so that the
# timing of the keying is not disturbed by the rest of the suite.
add_executable(test_host_practice ${CMAKE_CURRENT_LIST_DIR}/practice_contact.cpp)
target_link_libraries(test_host_practice PRIVATE vk_test_support GTest::gtest_main)
target_include_directories(test_host_practice PRIVATE ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(test_host_practice vesnokat)
target_compile_definitions(test_host_practice PRIVATE VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
gtest_discover_tests(test_host_practice DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

# The serial line against a fake serial device (its own program: it preloads a shim).
include(${CMAKE_CURRENT_LIST_DIR}/serial/tests.cmake)
