# The benchmark's runner of commands (bench/run.sh): the least wall and CPU time of several runs.
add_executable(bench_run ${CMAKE_CURRENT_LIST_DIR}/bench_run.cpp)
