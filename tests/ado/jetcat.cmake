# End to end through jetcat: the shared corpus against its expected dumps (skips when the folder is
# absent), and jetcat's export bytes and failure reports on writer-made files.
quarvel_add_test(NAME tst_jetcat SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_jetcat.cpp LIBS jetwriter jet Qt6::Core Qt6::Test)
add_dependencies(tst_jetcat jetcat)
target_compile_definitions(tst_jetcat PRIVATE QUARVEL_VERSION="${PROJECT_VERSION}")
