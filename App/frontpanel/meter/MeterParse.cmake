# meterparse: the meter program's readers of outside input that need no Qt
# (meter frames, encoder, relayed layouts, detection and settings, the other board's
# solo actions). The program links it; the fuzz build includes this file alone.
include(${CMAKE_CURRENT_LIST_DIR}/../framework/FpParse.cmake)
if(NOT TARGET meterparse)
  add_library(meterparse STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MeterTypes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClusterHeader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MeterFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RelayText.cpp
  )
  set_target_properties(meterparse PROPERTIES AUTOMOC OFF)
  target_include_directories(meterparse PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(meterparse PUBLIC fpparse)
  # The meter boards' input, with the framework's readers they build on.
  unit_fuzz_prefix(meter LIBS meterparse)
endif()
