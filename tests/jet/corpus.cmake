# Every real Access file of the shared corpus against the dump an independent reader made of it.
quarvel_add_test(NAME tst_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_corpus.cpp ${CMAKE_CURRENT_LIST_DIR}/JetTestUtil.h
                 LIBS jet Qt6::Core Qt6::Test)
