# The grid's window of rows over a large recordset, as a value on its own.
quarvel_add_test(NAME tst_controls_rowwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_controls_rowwindow.cpp LIBS controls Qt6::Test)
