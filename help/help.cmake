# The help file: written as HTML in help/quarvel.html, put beside the program in the
# build tree as "quarvel.hlp", where the help window looks for it first.
set(QUARVEL_HELP_SOURCE ${CMAKE_CURRENT_LIST_DIR}/quarvel.html)
set(QUARVEL_HELP_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/quarvel.hlp)

add_custom_command(
  OUTPUT ${QUARVEL_HELP_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUARVEL_HELP_SOURCE} ${QUARVEL_HELP_FILE}
  DEPENDS ${QUARVEL_HELP_SOURCE}
  COMMENT "Copying the help file to quarvel.hlp")
add_custom_target(quarvel_help ALL DEPENDS ${QUARVEL_HELP_FILE})
add_dependencies(quarvel quarvel_help)

# Installed in the data folder, where the installed program looks for it when it is not
# beside the program.
install(FILES ${QUARVEL_HELP_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quarvel RENAME quarvel.hlp)
