# How a component of the unit is added: its library, its program, its unit
# tests and its fuzz targets, in a few lines, with a missing folder or file an
# error instead of a silent gap.
#
#   unit_component(<name>
#     [LIBRARY]                the component is a library and has no program
#     [SHARED]                 the library is a shared one (default: static)
#     [CORE <target>]          the library's name (default: <name>_core for a
#                              program, <name> for a library)
#     [SOURCES <file>...]      the library's sources; without them every .cpp
#                              of SOURCE_DIRS but PROGRAM_SOURCES and EXCLUDE
#     [SOURCE_DIRS <dir>...]   folders globbed for sources (default: .)
#     [EXCLUDE <file>...]      files the glob leaves out
#     [PROGRAM_SOURCES <f>...] the program's own files (default: main.cpp)
#     [INCLUDES <dir>...]      public include folders (default: .)
#     [LIBS <lib>...]          what the library links, public
#     [PRIVATE_LIBS <lib>...]  what the library links, private
#     [DEFINES <def>...]       public compile definitions
#     [NO_TESTS]               the component has no tests/ folder
#     [TESTS <target>]         the test program's name (default: <name>_tests)
#     [TEST_DIR <dir>]         where the tests are (default: tests)
#     [TEST_SOURCES <f>...]    more sources of the test program
#     [TEST_LIBS <lib>...]     what the tests link besides the library
#     [TESTS_OWN_MAIN]         the tests bring their own main()
#     [TEST_ENV <var=value>...] environment of the tests (they are then listed
#                              when ctest runs, in that environment)
#     [FUZZ <prefix>...]       fuzz/fuzz_<prefix>_*.cpp are its fuzz targets
#     [FUZZ_LIBS <lib>...])    what they link besides the library
#
# A new program with tests and fuzz targets:
#
#   unit_component(mydaemon LIBS boardio PkgConfig::CZMQ TEST_LIBS unitsim FUZZ mydaemon)
#
# builds mydaemon_core from every .cpp of the folder but main.cpp, the program
# mydaemon from main.cpp, mydaemon_tests from tests/*.cpp, and, in the fuzz
# build, every fuzz/fuzz_mydaemon_*.cpp linked with mydaemon_core.

include_guard(GLOBAL)

# Adds each folder, which must have a CMakeLists.txt.
function(unit_add_components)
  foreach(Dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${Dir}/CMakeLists.txt)
      message(FATAL_ERROR "component ${Dir} is listed in ${CMAKE_CURRENT_LIST_FILE} but "
                          "${CMAKE_CURRENT_SOURCE_DIR}/${Dir}/CMakeLists.txt does not exist")
    endif()
    add_subdirectory(${Dir})
  endforeach()
endfunction()

# The .cpp files of the given folders (relative to the current source folder).
function(_unit_glob_sources Out)
  set(Files)
  foreach(Dir IN LISTS ARGN)
    get_filename_component(Abs ${Dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${Abs})
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: source folder ${Dir} does not exist")
    endif()
    file(GLOB Found CONFIGURE_DEPENDS ${Abs}/*.cpp)
    list(APPEND Files ${Found})
  endforeach()
  set(${Out} ${Files} PARENT_SCOPE)
endfunction()

function(_unit_absolute Out)
  set(Files)
  foreach(File IN LISTS ARGN)
    get_filename_component(Abs ${File} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND Files ${Abs})
  endforeach()
  set(${Out} ${Files} PARENT_SCOPE)
endfunction()

# A GoogleTest program of every .cpp in DIR (default: tests) and SOURCES,
# one CTest test per test case; nothing when the tests are not built.
#
#   unit_tests(<target> [DIR <dir>] [SOURCES <file>...] LIBS <lib>...
#              [OWN_MAIN] [ENV <var=value>...])
function(unit_tests Target)
  cmake_parse_arguments(PARSE_ARGV 1 T "OWN_MAIN" "DIR" "SOURCES;LIBS;ENV")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "unit_tests(${Target}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT T_DIR)
    set(T_DIR tests)
  endif()
  _unit_glob_sources(Sources ${T_DIR})
  if(NOT Sources)
    message(FATAL_ERROR "unit_tests(${Target}): no .cpp in ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}")
  endif()
  if(NOT UNIT_BUILD_TESTS)
    return()
  endif()
  add_executable(${Target} ${Sources} ${T_SOURCES})
  target_link_libraries(${Target} PRIVATE ${T_LIBS} GTest::gtest Threads::Threads)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${Target} PRIVATE GTest::gtest_main)
  endif()
  if(T_ENV)
    # Listing the cases may need the environment too (the Qt platform).
    gtest_discover_tests(${Target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120 ENVIRONMENT "${T_ENV}")
  else()
    gtest_discover_tests(${Target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# fuzz/fuzz_<prefix>_*.cpp link these libraries. A fuzz target whose prefix no
# component registers fails the fuzz build's configuration, and so does a
# registered prefix without targets.
function(unit_fuzz_prefix Prefix)
  cmake_parse_arguments(PARSE_ARGV 1 F "" "" "LIBS")
  if(NOT F_LIBS OR F_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "unit_fuzz_prefix(${Prefix} LIBS <lib>...)")
  endif()
  get_property(Known GLOBAL PROPERTY UNIT_FUZZ_PREFIXES)
  if(Prefix IN_LIST Known)
    message(FATAL_ERROR "fuzz prefix ${Prefix} is registered twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY UNIT_FUZZ_PREFIXES ${Prefix})
  set_property(GLOBAL PROPERTY UNIT_FUZZ_LIBS_${Prefix} ${F_LIBS})
endfunction()

# The libraries of the fuzz target <name> (fuzz_<prefix>_...), by the longest
# registered prefix.
function(unit_fuzz_libs Name Out)
  get_property(Known GLOBAL PROPERTY UNIT_FUZZ_PREFIXES)
  set(Best "")
  foreach(Prefix IN LISTS Known)
    string(LENGTH "${Prefix}" Len)
    string(LENGTH "${Best}" BestLen)
    if(Name MATCHES "^fuzz_${Prefix}_" AND Len GREATER BestLen)
      set(Best ${Prefix})
    endif()
  endforeach()
  if(Best STREQUAL "")
    message(FATAL_ERROR "fuzz target ${Name}: no component registers its prefix "
                        "(unit_component(... FUZZ <prefix>) or unit_fuzz_prefix(<prefix> LIBS ...)); "
                        "registered: ${Known}")
  endif()
  get_property(Libs GLOBAL PROPERTY UNIT_FUZZ_LIBS_${Best})
  set(${Out} ${Libs} PARENT_SCOPE)
endfunction()

# A Python extension module of the unit (build/python/<name>.so).
#
#   unit_python_module(<name> SOURCES <file>... [LIBS <lib>...])
function(unit_python_module Name)
  cmake_parse_arguments(PARSE_ARGV 1 P "" "" "SOURCES;LIBS")
  if(NOT P_SOURCES OR P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "unit_python_module(${Name} SOURCES <file>... [LIBS <lib>...])")
  endif()
  add_library(${Name} MODULE ${P_SOURCES})
  target_link_libraries(${Name} PRIVATE ${P_LIBS} Python3::Module)
  set_target_properties(${Name} PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
endfunction()

# A program in layers that depend only downwards: one object library per
# layer folder (its subfolders belong to it), each compiled with its own and
# the lower layers' headers only, so an upward include does not build; and the
# ctest check <name>_layers (cmake/CheckLayers.cmake) of headers and circles.
#   unit_layers(<name> LAYERS Low Middle High [EXCLUDE file...] LIBS lib...)
# Sets <name>_LAYER_INCLUDES and <name>_LAYER_OBJECTS for unit_component().
function(unit_layers Name)
  cmake_parse_arguments(ARG "" "" "LAYERS;EXCLUDE;LIBS" ${ARGN})
  set(includes)
  set(objects)
  foreach(layer IN LISTS ARG_LAYERS)
    string(TOLOWER ${layer} lower)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    if(NOT sources)
      message(FATAL_ERROR "${Name}: no sources in ${layer}/")
    endif()
    list(APPEND includes ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
    add_library(${Name}_${lower} OBJECT ${sources})
    target_include_directories(${Name}_${lower} PRIVATE ${includes})
    target_link_libraries(${Name}_${lower} PUBLIC ${ARG_LIBS})
    list(APPEND objects $<TARGET_OBJECTS:${Name}_${lower}>)
  endforeach()
  set(${Name}_LAYER_INCLUDES ${includes} PARENT_SCOPE)
  set(${Name}_LAYER_OBJECTS ${objects} PARENT_SCOPE)
  if(UNIT_BUILD_TESTS)
    list(JOIN ARG_LAYERS "," layers)
    add_test(NAME ${Name}_layers COMMAND ${CMAKE_COMMAND} -DPROGRAM_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DNAME=${Name}
                                         -DLAYERS=${layers} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  endif()
endfunction()

function(unit_component Name)
  cmake_parse_arguments(PARSE_ARGV 1 C "LIBRARY;SHARED;NO_TESTS;TESTS_OWN_MAIN" "CORE;TESTS;TEST_DIR"
                        "SOURCES;SOURCE_DIRS;EXCLUDE;PROGRAM_SOURCES;INCLUDES;LIBS;PRIVATE_LIBS;DEFINES;TEST_SOURCES;TEST_LIBS;TEST_ENV;FUZZ;FUZZ_LIBS")
  if(C_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "unit_component(${Name}): unknown arguments ${C_UNPARSED_ARGUMENTS}")
  endif()

  if(NOT C_CORE)
    if(C_LIBRARY)
      set(C_CORE ${Name})
    else()
      set(C_CORE ${Name}_core)
    endif()
  endif()
  if(NOT C_LIBRARY AND NOT C_PROGRAM_SOURCES)
    set(C_PROGRAM_SOURCES main.cpp)
  endif()
  _unit_absolute(ProgramFiles ${C_PROGRAM_SOURCES})
  foreach(File IN LISTS ProgramFiles)
    if(NOT EXISTS ${File})
      message(FATAL_ERROR "unit_component(${Name}): ${File} does not exist")
    endif()
  endforeach()

  # The library: everything but the program's entry, shared with the tests,
  # fuzz targets and benchmarks.
  if(C_SOURCES)
    set(Sources ${C_SOURCES})
  else()
    if(NOT C_SOURCE_DIRS)
      set(C_SOURCE_DIRS .)
    endif()
    _unit_glob_sources(Sources ${C_SOURCE_DIRS})
    _unit_absolute(Excluded ${C_EXCLUDE})
    list(REMOVE_ITEM Sources ${ProgramFiles} ${Excluded})
    if(NOT Sources)
      message(FATAL_ERROR "unit_component(${Name}): no sources in ${C_SOURCE_DIRS}")
    endif()
  endif()
  if(C_SHARED)
    add_library(${C_CORE} SHARED ${Sources})
  else()
    add_library(${C_CORE} STATIC ${Sources})
  endif()
  if(NOT C_INCLUDES)
    set(C_INCLUDES .)
  endif()
  _unit_absolute(Includes ${C_INCLUDES})
  target_include_directories(${C_CORE} PUBLIC ${Includes})
  target_link_libraries(${C_CORE} PUBLIC ${C_LIBS} PRIVATE ${C_PRIVATE_LIBS})
  if(C_DEFINES)
    target_compile_definitions(${C_CORE} PUBLIC ${C_DEFINES})
  endif()

  if(NOT C_LIBRARY)
    add_executable(${Name} ${C_PROGRAM_SOURCES})
    target_link_libraries(${Name} PRIVATE ${C_CORE})
  endif()

  if(NOT C_NO_TESTS)
    if(NOT C_TESTS)
      set(C_TESTS ${Name}_tests)
    endif()
    set(Own "")
    if(C_TESTS_OWN_MAIN)
      set(Own OWN_MAIN)
    endif()
    set(Dir tests)
    if(C_TEST_DIR)
      set(Dir ${C_TEST_DIR})
    endif()
    unit_tests(${C_TESTS} DIR ${Dir} SOURCES ${C_TEST_SOURCES} LIBS ${C_CORE} ${C_TEST_LIBS} ${Own}
               ENV ${C_TEST_ENV})
  endif()

  foreach(Prefix IN LISTS C_FUZZ)
    unit_fuzz_prefix(${Prefix} LIBS ${C_CORE} ${C_FUZZ_LIBS})
  endforeach()
endfunction()
