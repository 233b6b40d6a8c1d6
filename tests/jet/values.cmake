# Value conversions of the engine: text encodings, decimals, dates.
quarvel_add_test(NAME tst_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_values.cpp LIBS jet Qt6::Core Qt6::Test)
target_include_directories(tst_values PRIVATE ${CMAKE_SOURCE_DIR}/source/jet)
