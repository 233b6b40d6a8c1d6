# Damaged-file test: mutants of the fixtures and of the shared corpus, each read in a child process
# under a time and memory limit. The fixture writer and jetcat are used when they are built.
set(_robust_dir ${CMAKE_CURRENT_LIST_DIR})
set(_robust_tools
  --mkjet ${CMAKE_BINARY_DIR}/bin/mkjet
  --ado-scan ${CMAKE_BINARY_DIR}/tests/robust_scan_ado
  --jetcat ${CMAKE_BINARY_DIR}/bin/jetcat
  --fixtures ${_robust_dir}/fixtures
  --keep ${CMAKE_BINARY_DIR}/robust-failures)

quarvel_add_test(NAME robust_mutate
  SOURCES ${_robust_dir}/robust_mutate.cpp ${_robust_dir}/Mutate.cpp ${_robust_dir}/Runner.cpp
  LIBS jet
  ARGS ${_robust_tools}
  TIMEOUT 400)
target_include_directories(robust_mutate PRIVATE ${_robust_dir})

# The child that reads through the data-access layer and writes every value as text, CSV and JSON.
add_executable(robust_scan_ado ${_robust_dir}/scan_ado.cpp)
set_target_properties(robust_scan_ado PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(robust_scan_ado PRIVATE ado)
add_dependencies(robust_mutate robust_scan_ado)

# The kept cases: every file and recipe under regressions/ must read cleanly.
add_test(NAME robust_regressions COMMAND robust_mutate --replay ${_robust_dir}/regressions ${_robust_tools})
set_tests_properties(robust_regressions PROPERTIES
  TIMEOUT 120
  SKIP_RETURN_CODE 77
  ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC")

# The harness itself: stand-in readers that crash, hang, run out of memory or print a bad error
# must each be classified as the failure they are.
add_test(NAME robust_harness COMMAND robust_mutate --self-test)
set_tests_properties(robust_harness PROPERTIES TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC")

# Crafted files, each aimed at one structure, read under the same limits; and the export of a sound
# million-row table under an address-space limit.
quarvel_add_test(NAME robust_hostile
  SOURCES ${_robust_dir}/robust_hostile.cpp ${_robust_dir}/Runner.cpp
  LIBS jet jetwriter Qt6::Core Qt6::Test
  TIMEOUT 300)
target_include_directories(robust_hostile PRIVATE ${_robust_dir})
add_dependencies(robust_hostile robust_mutate jetcat)
if(TARGET robust_scan_ado)
  add_dependencies(robust_hostile robust_scan_ado)
endif()
