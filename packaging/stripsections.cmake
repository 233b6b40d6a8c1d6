# Run by CPack on the staged files, after they are stripped: takes out of every ELF file the
# sections a shipped program has no use for (the compilers' .comment and the .note section).
if(NOT CPACK_QUARVEL_OBJCOPY)
  message(FATAL_ERROR "no objcopy: the sections cannot be removed")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES FALSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_f IN LISTS _files)
  if(IS_SYMLINK "${_f}")
    continue()
  endif()
  file(READ "${_f}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_QUARVEL_OBJCOPY}" --remove-section=.comment --remove-section=.note "${_f}"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "objcopy failed on ${_f}")
    endif()
  endif()
endforeach()
