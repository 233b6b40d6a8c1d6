# The export of the shown table to a text file, on databases written with the fixture writer.
quarvel_add_test(NAME tst_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_export.cpp ${CMAKE_CURRENT_LIST_DIR}/tst_find_fixture.h
                 LIBS quarvelcore jetwriter Qt6::Test)
