# The Options dialog's face-name list.
quarvel_add_test(NAME tst_appear_fonts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_appear_fonts.cpp LIBS quarvelcore Qt6::Test)
