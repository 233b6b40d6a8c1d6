# Checks the fixture writer's files against mdbtools (skips where mdbtools is absent).
quarvel_add_test(NAME tst_jetwriter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jetwriter.cpp
  LIBS jetwriter Qt6::Core Qt6::Test
  TIMEOUT 300)
add_dependencies(tst_jetwriter mkjet)
