# What the fixture writer writes comes back, value for value.
quarvel_add_test(NAME tst_roundtrip SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_roundtrip.cpp ${CMAKE_CURRENT_LIST_DIR}/JetTestUtil.h
                 LIBS jet jetwriter Qt6::Core Qt6::Test)
