# SQL definitions of tables and the SQLite output, read back through SQLite's own API.
find_package(SQLite3 REQUIRED)
quarvel_add_test(NAME tst_sqlschema SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqlschema.cpp LIBS ado SQLite::SQLite3 Qt6::Test)
quarvel_add_test(NAME tst_sqliteexport SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_sqliteexport.cpp
  LIBS ado jetwriter SQLite::SQLite3 Qt6::Test)
target_include_directories(tst_sqliteexport PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
add_dependencies(tst_sqliteexport jetcat)
