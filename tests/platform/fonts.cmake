# The faces the program draws with, and the cells of the fixed-pitch listing.
quarvel_add_test(NAME tst_platform_fonts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_platform_fonts.cpp LIBS platform Qt6::Test)
