# menuparse: the menu program's readers of outside input and builders of its
# messages that need no Qt (web server, decoder manager, loudness and meter
# board messages; the available presets). The program links it; the fuzz
# build includes this file alone.
include(${CMAKE_CURRENT_LIST_DIR}/../meter/MeterParse.cmake)
if(NOT TARGET menuparse)
  add_library(menuparse STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MenuText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PresetCollection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MenuMessages.cpp
  )
  set_target_properties(menuparse PROPERTIES AUTOMOC OFF)
  target_include_directories(menuparse PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(menuparse PUBLIC meterparse platform)
  # The menu program's readers and message builders.
  unit_fuzz_prefix(menu LIBS menuparse)
endif()
