# fpparse: the framework's readers of outside input that need no Qt (page
# switch, loudness frames, address file, address tool output). The framework
# links it; the fuzz build, which has no Qt, includes this file alone.
if(NOT TARGET fpparse)
  add_library(fpparse STATIC
    ${CMAKE_CURRENT_LIST_DIR}/FpJsonUtils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageIdText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoudnessFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetText.cpp
  )
  set_target_properties(fpparse PROPERTIES AUTOMOC OFF)
  target_include_directories(fpparse PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fpparse PUBLIC wirecontracts PkgConfig::CZMQ PkgConfig::ZMQ PkgConfig::JANSSON)
  # The touch screens' input through the framework's readers.
  unit_fuzz_prefix(fp LIBS fpparse)
endif()
