# The About box.
quarvel_add_test(NAME tst_about SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_about.cpp LIBS quarvelcore Qt6::Test)
