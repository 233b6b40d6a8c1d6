# A damaged value inside a row (a bad offset, too few bytes) reads as Null and is named in the
# table's damage; the rest of the row and of the table stays readable.
quarvel_add_test(NAME tst_rowdamage SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_rowdamage.cpp
                 LIBS jet jetwriter Qt6::Core Qt6::Test)
