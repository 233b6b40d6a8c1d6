# The row index over page ranges: the same rows and damage wherever the ranges meet and wherever a
# damaged page lies; pages that claim every slot; tables without usage maps, in sparse files too.
quarvel_add_test(NAME jet_rowindex SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_rowindex.cpp
                 LIBS jet jetwriter Qt6::Core Qt6::Test)
target_include_directories(jet_rowindex PRIVATE ${CMAKE_SOURCE_DIR}/source/jet)
