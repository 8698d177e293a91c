# vesnokat-skim: every RTTY station of a recording at once, its band map and
# each channel's text.
file(GLOB SKIM_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(vesnokat-skim ${SKIM_TOOL_SOURCES})
target_include_directories(vesnokat-skim PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vesnokat-skim PRIVATE vesnokat_nearend vesnokat_farend vesnokat_modem vesnokat_station)
