# The export's fast path: shortest-digit rounding against an exact one, the raw writers and their
# room under many locales, whole tables on worker threads against a row-by-row loop.
quarvel_add_test(NAME tst_csvexport SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_csvexport.cpp LIBS ado Qt6::Test)
