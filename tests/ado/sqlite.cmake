# SQL definitions of tables and the SQLite output, read back through SQLite's own API.
find_package(SQLite3 REQUIRED)
quarvel_add_test(NAME tst_sqlschema SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqlschema.cpp LIBS ado SQLite::SQLite3 Qt6::Test)
