# jetscan: times the engine alone on one table (a measuring tool, not a test).
add_executable(jetscan ${CMAKE_CURRENT_LIST_DIR}/jetscan.cpp)
target_link_libraries(jetscan PRIVATE jet)
set_target_properties(jetscan PROPERTIES AUTOMOC OFF)
