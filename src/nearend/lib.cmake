# The near side: what the program hears, decodes, shows and tunes. The audio
# receive path, the line decoder and the transcript of what was heard and
# keyed, the skimmer's text and the band map, the tuning display's rows and
# the host-level keys of both. It reads with the system's code tables, hears
# through the modem's DSP and prints the program's keying as the far side's
# teleprinter does.
file(GLOB NEAREND_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vesnokat_nearend STATIC ${NEAREND_SOURCES})
target_include_directories(vesnokat_nearend PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vesnokat_nearend PUBLIC vesnokat_farend vesnokat_system vesnokat_modem)
