# Connection, schema rowset, record count, navigation, bookmarks, clones, Find and failure numbers,
# on databases the fixture writer makes.
quarvel_add_test(NAME tst_recordset SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_recordset.cpp LIBS ado jetwriter Qt6::Test)
