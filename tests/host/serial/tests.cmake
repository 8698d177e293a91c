# The serial line, push-to-talk, the speaker and the timing of the host, tested
# against a fake serial device at the system-call level (the fake_tty shim).

# The shim: linked into the tests, preloaded into the program.
add_library(vk_fake_tty SHARED ${CMAKE_CURRENT_LIST_DIR}/fake_tty.cpp)
target_include_directories(vk_fake_tty PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vk_fake_tty PRIVATE ${CMAKE_DL_LIBS})

file(GLOB serial_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(test_serial ${serial_test_sources})
target_link_libraries(test_serial PRIVATE vk_fake_tty vesnokat_host vk_test_support GTest::gtest_main)
target_compile_definitions(test_serial PRIVATE VK_FAKE_TTY_PATH="$<TARGET_FILE:vk_fake_tty>")
if(TARGET vesnokat)
  add_dependencies(test_serial vesnokat)
  target_compile_definitions(test_serial PRIVATE VK_PROGRAM_PATH="$<TARGET_FILE:vesnokat>")
endif()
# On the real clock, like test_host's: two processors each.
gtest_discover_tests(test_serial DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 PROCESSORS 2)
