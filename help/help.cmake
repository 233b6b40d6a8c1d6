# The help file: written as HTML in help/quarvel.html and shipped beside the
# program as "quarvel.hlp", where the help window looks for it.
set(QUARVEL_HELP_SOURCE ${CMAKE_CURRENT_LIST_DIR}/quarvel.html)
set(QUARVEL_HELP_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/quarvel.hlp)

add_custom_command(
  OUTPUT ${QUARVEL_HELP_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUARVEL_HELP_SOURCE} ${QUARVEL_HELP_FILE}
  DEPENDS ${QUARVEL_HELP_SOURCE}
  COMMENT "Copying the help file to quarvel.hlp")
add_custom_target(quarvel_help ALL DEPENDS ${QUARVEL_HELP_FILE})
if(TARGET quarvel)
  add_dependencies(quarvel quarvel_help)
endif()

include(GNUInstallDirs)
install(FILES ${QUARVEL_HELP_SOURCE} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quarvel.hlp)
