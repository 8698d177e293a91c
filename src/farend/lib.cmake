# The far side of the line as line models: the far teleprinter, the practice
# partner, the noisy line and the audio receive path. It keys and prints with
# the system's code tables and hears through the modem's demodulator.
file(GLOB FAREND_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_farend STATIC ${FAREND_SOURCES})
target_include_directories(vesnokat_farend PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vesnokat_farend PUBLIC vesnokat_system vesnokat_modem)
