# fontfit: the faces that can stand in for the designed ones, measured against the designed layout.
if(TARGET quarvelcore)
  add_executable(fontfit ${CMAKE_CURRENT_LIST_DIR}/fontfit.cpp)
  target_link_libraries(fontfit PRIVATE quarvelcore)
endif()
