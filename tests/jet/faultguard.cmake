# The bus-error guard of the engine's file maps: a file cut short while open, and bus errors that
# are not the engine's (a plain program, free of any test framework's crash handler).
quarvel_add_test(NAME tst_faultguard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_faultguard.cpp LIBS jet jetwriter)
set_target_properties(tst_faultguard PROPERTIES AUTOMOC OFF)
