# Export, Find and printing benchmarks of the viewer (on the mkjet files in BUILD/bench):
#   bench_export [ROWS] [REPEATS]    File > Export against jetcat, and Find over the whole table
#   bench_print [MAXROWS] [REPEATS]  printing to PDF at four sizes, time per row
#   bench_print --accessibility      printing with the AT-SPI bridge off and on (needs a display
#                                    and a session bus: xvfb-run -a dbus-run-session -- ...); a
#                                    screen reader's client (atspi_client.py) listens when it can;
#                                    --queue prints to the default queue, --dialog through File >
#                                    Print and the real printer dialog
# jetcat is defined in tools/jetcat.
foreach(_b bench_export bench_print)
  add_executable(${_b} ${CMAKE_CURRENT_LIST_DIR}/${_b}.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_findexport.h)
  target_link_libraries(${_b} PRIVATE quarvelcore Qt6::PrintSupport)
  target_compile_definitions(${_b} PRIVATE QUARVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(${_b} jetcat mkjet)
endforeach()
target_compile_definitions(bench_print PRIVATE QUARVEL_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
