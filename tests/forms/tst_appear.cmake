# The Options dialog.
quarvel_add_test(NAME tst_appear SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_appear.cpp LIBS quarvelcore Qt6::Test)
