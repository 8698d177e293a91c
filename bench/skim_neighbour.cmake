# What taking a neighbour out gains the station beside it: build/skim_neighbour.
add_executable(skim_neighbour ${CMAKE_SOURCE_DIR}/bench/skim_neighbour.cpp)
target_link_libraries(skim_neighbour PRIVATE vesnokat_farend vesnokat_modem vesnokat_system)
