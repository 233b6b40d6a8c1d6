# Help topics, F1 and the help file.
quarvel_add_test(NAME tst_help SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_help.cpp LIBS quarvelcore Qt6::Test)
add_dependencies(tst_help quarvel_help)
