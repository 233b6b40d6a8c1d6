# The engine benchmark's probe program (bench/run.sh, `make bench`): open + first rows, Find, memory.
add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/bench_engine.cpp)
target_link_libraries(bench_engine PRIVATE ado Qt6::Core)
target_include_directories(bench_engine PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)   # FilePatch.h
