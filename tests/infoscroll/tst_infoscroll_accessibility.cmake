# infoscroll's window through QAccessible.
quarvel_add_test(NAME tst_infoscroll_accessibility
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_infoscroll_accessibility.cpp ${CMAKE_CURRENT_LIST_DIR}/fakes.h
  LIBS infoscrollcore Qt6::Test)
