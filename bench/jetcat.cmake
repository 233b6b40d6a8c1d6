# jetcat: lists, exports (CSV or JSON lines) and scans an Access file through the engine and the
# data-access layer. Used by the benchmarks, the corpus checks and at the shell.
add_executable(jetcat ${CMAKE_CURRENT_LIST_DIR}/jetcat.cpp)
target_link_libraries(jetcat PRIVATE ado)
target_compile_definitions(jetcat PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
install(TARGETS jetcat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
