# The Find dialog, on databases written with the fixture writer.
quarvel_add_test(NAME tst_find SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_find.cpp ${CMAKE_CURRENT_LIST_DIR}/tst_find_fixture.h
                 LIBS quarvelcore jetwriter Qt6::Test)
