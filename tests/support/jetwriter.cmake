# The Jet 4 fixture writer (library jetwriter) and its command-line front end mkjet.
add_library(jetwriter STATIC ${CMAKE_CURRENT_LIST_DIR}/JetWriter.cpp ${CMAKE_CURRENT_LIST_DIR}/JetWriter.h)
target_include_directories(jetwriter PUBLIC ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(jetwriter PROPERTIES AUTOMOC OFF POSITION_INDEPENDENT_CODE ON)
target_compile_options(jetwriter PRIVATE -Wall -Wextra)

add_executable(mkjet ${CMAKE_CURRENT_LIST_DIR}/mkjet.cpp)
set_target_properties(mkjet PROPERTIES AUTOMOC OFF)
target_link_libraries(mkjet PRIVATE jetwriter)
