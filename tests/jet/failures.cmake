# Failure paths on small damaged copies of corpus and writer-made files.
quarvel_add_test(NAME tst_failures SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_failures.cpp
                 LIBS jet jetwriter Qt6::Core Qt6::Test)
