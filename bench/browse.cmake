# The table view's benchmark (bench/browse.sh): click-to-first-paint, last record and scrolling
# to the end on the engine benchmark's files, headless.
add_executable(bench_browse ${CMAKE_CURRENT_LIST_DIR}/bench_browse.cpp)
target_link_libraries(bench_browse PRIVATE quarvelcore Qt6::Test)
