# jetcat's list of tables: the order it computes on its own against the collation of the schema
# rowset, the program without the data-access layer, and its data module found or missing.
quarvel_add_test(NAME tst_jetcat_order
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jetcat_order.cpp ${CMAKE_SOURCE_DIR}/tools/jetcat/NameOrder.cpp
  LIBS ado jetwriter Qt6::Test)
target_include_directories(tst_jetcat_order PRIVATE ${CMAKE_SOURCE_DIR}/tools/jetcat ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(tst_jetcat_order PRIVATE QUARVEL_READELF="${CMAKE_READELF}" QUARVEL_VERSION="${PROJECT_VERSION}")
add_dependencies(tst_jetcat_order jetcat)
