# Help, Options and About from the main window.
quarvel_add_test(NAME tst_help_mainwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_help_mainwindow.cpp LIBS quarvelcore Qt6::Test)
