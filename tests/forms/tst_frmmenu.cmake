# The main window: its controls, load and unload, commands and states, layout and splitter,
# and the saved grid appearance.
quarvel_add_test(NAME tst_frmmenu SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_frmmenu.cpp LIBS quarvelcore Qt6::Test)
quarvel_add_test(NAME tst_commands SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commands.cpp LIBS quarvelcore Qt6::Test)
quarvel_add_test(NAME tst_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_layout.cpp LIBS quarvelcore Qt6::Test)
quarvel_add_test(NAME tst_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_settings.cpp LIBS quarvelcore Qt6::Test)

# Screenshots for a look by eye under Xvfb; not run by CTest.
add_executable(tst_frmmenu_shot ${CMAKE_CURRENT_LIST_DIR}/tst_frmmenu_shot.cpp)
target_link_libraries(tst_frmmenu_shot PRIVATE quarvelcore)
set_target_properties(tst_frmmenu_shot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
