# The window controls: number and colour conversions, the bound grid, toolbar, tree, text box.
quarvel_add_test(NAME tst_controls_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_controls_values.cpp LIBS controls Qt6::Test)
quarvel_add_test(NAME tst_controls_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_controls_grid.cpp LIBS controls Qt6::Test)
quarvel_add_test(NAME tst_controls_widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_controls_widgets.cpp LIBS controls Qt6::Test)
