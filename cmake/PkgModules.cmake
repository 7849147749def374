# unit_pkg_module(<prefix> <module>): pkg_check_modules with an imported
# target PkgConfig::<prefix> that is the same on every configure.
#
# pkg-config hands some include folders over as "-isystem DIR" (CZMQ's
# mit-krb5). A fresh configure files them under the target's include
# folders, a configure over the cache under its compile options: every
# command line that uses the library changes and ninja rebuilds it. Here they
# always end up as include folders, after the others, as on a fresh configure.
function(unit_pkg_module prefix module)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  set(target PkgConfig::${prefix})
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(NOT options)
    return()
  endif()
  get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT folders)
    set(folders "")
  endif()
  set(kept "")
  set(moved FALSE)
  set(next_is_folder FALSE)
  foreach(option IN LISTS options)
    if(next_is_folder)
      list(APPEND folders "${option}")
      set(next_is_folder FALSE)
    elseif(option STREQUAL "-isystem")
      set(next_is_folder TRUE)
      set(moved TRUE)
    elseif(option MATCHES "^-isystem(.+)$")
      list(APPEND folders "${CMAKE_MATCH_1}")
      set(moved TRUE)
    else()
      list(APPEND kept "${option}")
    endif()
  endforeach()
  if(moved)
    list(REMOVE_DUPLICATES folders)
    set_target_properties(${target} PROPERTIES INTERFACE_COMPILE_OPTIONS "${kept}"
                                               INTERFACE_INCLUDE_DIRECTORIES "${folders}")
  endif()
endfunction()
