# The far side of the line and the air between: the far teleprinter, the
# practice partner, the noisy line, the HF channel and the benchmark's band
# of stations. It keys and prints with the system's code tables and keys
# audio through the modem's modulator; what hears the air's audio is given
# to it (the near side's audio receiver).
file(GLOB FAREND_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_farend STATIC ${FAREND_SOURCES})
target_include_directories(vesnokat_farend PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vesnokat_farend PUBLIC vesnokat_system vesnokat_modem)
