# Accessibility of quarvel's windows through QAccessible: names, roles and states of every
# control, the grid as a table, on a database written with the fixture writer.
quarvel_add_test(NAME tst_accessibility SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_accessibility.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/tst_browse_fixture.h LIBS quarvelcore jetwriter Qt6::Test)
