# The sound-card modem: DSP tests, and the simulator and minimodem round trips.
file(GLOB modem_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(test_modem ${modem_tests})
target_link_libraries(test_modem PRIVATE vk_test_support vesnokat_modem GTest::gtest_main)
add_dependencies(test_modem vesnokat-sim)
gtest_discover_tests(test_modem DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
