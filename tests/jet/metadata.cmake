# Index definitions, relationships, column marks, attachments and file information, on the corpus
# (skips without it) and on small writer-made files damaged on purpose.
quarvel_add_test(NAME tst_metadata SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_metadata.cpp
                 LIBS jet jetwriter Qt6::Core Qt6::Test)
