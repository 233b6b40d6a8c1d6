# Browsing a database: opening it and its table tree (tst_browse), showing a table and the
# grid's row model (tst_ctable), first, last and go-to-row with the grid's binding
# (tst_navigation). The fixtures are written with the fixture writer.
foreach(_t tst_browse tst_ctable tst_navigation)
  quarvel_add_test(NAME ${_t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_t}.cpp LIBS quarvelcore jetwriter Qt6::Test)
endforeach()
