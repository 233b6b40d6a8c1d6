# Pictures of the Options dialog and the About box.
quarvel_add_test(NAME tst_appear_screens SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_appear_screens.cpp LIBS quarvelcore Qt6::Test)
add_dependencies(tst_appear_screens quarvel_help)
