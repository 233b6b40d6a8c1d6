# Tests of infoscroll: the reader and character table, the keys and ticks, the
# drawn window, and the program run as a whole.
set(_is ${CMAKE_CURRENT_LIST_DIR})

quarvel_add_test(NAME tst_reader
  SOURCES ${_is}/tst_reader.cpp
  LIBS infoscrollcore Qt6::Test)

quarvel_add_test(NAME tst_scroller
  SOURCES ${_is}/tst_scroller.cpp ${_is}/fakes.h
  LIBS infoscrollcore Qt6::Test)

quarvel_add_test(NAME tst_window
  SOURCES ${_is}/tst_window.cpp ${_is}/fakes.h
  LIBS infoscrollcore Qt6::Test)

quarvel_add_test(NAME tst_program
  SOURCES ${_is}/tst_program.cpp
  LIBS Qt6::Core Qt6::Gui Qt6::Test)
target_compile_definitions(tst_program PRIVATE
  INFOSCROLL_BINARY="$<TARGET_FILE:infoscroll>"
  INFOSCROLL_SAMPLE="${CMAKE_SOURCE_DIR}/infoscroll/brisel.nfo")
add_dependencies(tst_program infoscroll)
