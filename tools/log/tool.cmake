# vesnokat-log: the QSO log outside the terminal (listing, lookup, ADIF export).
file(GLOB LOG_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/log/*.cpp)
add_executable(vesnokat-log ${LOG_TOOL_SOURCES})
target_include_directories(vesnokat-log PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vesnokat-log PRIVATE vesnokat_system vesnokat_station)
