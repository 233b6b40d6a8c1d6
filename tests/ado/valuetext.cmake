# The text of values under several regional settings; the CSV and JSON line writers.
quarvel_add_test(NAME tst_valuetext SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_valuetext.cpp LIBS ado Qt6::Test)
