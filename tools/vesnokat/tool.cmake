# vesnokat: the program in a real terminal, on the host platform.
file(GLOB VESNOKAT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(vesnokat ${VESNOKAT_SOURCES})
target_include_directories(vesnokat PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vesnokat PRIVATE vesnokat_host)
