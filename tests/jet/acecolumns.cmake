# Calculated and complex columns of ACE files on damaged copies of corpus files (skips without it).
quarvel_add_test(NAME tst_acecolumns SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_acecolumns.cpp
                 LIBS jet jetwriter Qt6::Core Qt6::Test)
