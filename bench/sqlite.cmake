# The SQLite conversion benchmark's probe (bench/sqlite.sh): the conversion in process and SQLite's floor.
find_package(SQLite3 REQUIRED)
add_executable(bench_sqlite ${CMAKE_CURRENT_LIST_DIR}/bench_sqlite.cpp)
target_link_libraries(bench_sqlite PRIVATE ado SQLite::SQLite3)
