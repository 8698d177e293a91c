# What the front ends share beyond their option rows: the station files as
# the terminal reads them (vesnokat's start-up check, vesnokat-log's own
# callsign) and the log's worked-before marks for the band maps.
add_library(vesnokat_station STATIC ${CMAKE_CURRENT_LIST_DIR}/station_files.cpp ${CMAKE_CURRENT_LIST_DIR}/worked_log.cpp)
target_include_directories(vesnokat_station PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vesnokat_station PUBLIC vesnokat_system)
