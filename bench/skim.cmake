# The skimmer on a band of eight stations through the HF channel model, and
# on ten minutes of noise: build/skim_band.
add_executable(skim_band ${CMAKE_SOURCE_DIR}/bench/skim_band.cpp)
target_link_libraries(skim_band PRIVATE vesnokat_nearend vesnokat_farend vesnokat_modem vesnokat_system)
