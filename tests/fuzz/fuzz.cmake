# libFuzzer target over the engine's open + list + scan path. Built only in a clang build
# configured with -DQUARVEL_FUZZ=ON (CC=clang CXX=clang++); tests/fuzz/smoke.sh makes one.
if(QUARVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "QUARVEL_FUZZ needs clang (configure with CC=clang CXX=clang++): no fuzz target")
  elseif(TARGET jet)
    set(_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_executable(fuzz_scan ${CMAKE_CURRENT_LIST_DIR}/fuzz_scan.cpp)
    set_target_properties(fuzz_scan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_include_directories(fuzz_scan PRIVATE ${CMAKE_SOURCE_DIR}/tests/robust)
    target_link_libraries(fuzz_scan PRIVATE jet)
    target_compile_options(fuzz_scan PRIVATE ${_fuzz_flags})
    target_link_options(fuzz_scan PRIVATE ${_fuzz_flags})
    # The engine is built with the coverage and the sanitizers too, so the fuzzer sees its branches
    # and its faults. Only in this build.
    target_compile_options(jet PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(jet INTERFACE -fsanitize=address,undefined)

    # The same over the data-access layer, which writes every value as text.
    if(TARGET ado)
      add_executable(fuzz_ado ${CMAKE_CURRENT_LIST_DIR}/fuzz_ado.cpp)
      set_target_properties(fuzz_ado PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      target_include_directories(fuzz_ado PRIVATE ${CMAKE_SOURCE_DIR}/tests/robust)
      target_link_libraries(fuzz_ado PRIVATE ado)
      target_compile_options(fuzz_ado PRIVATE ${_fuzz_flags})
      target_link_options(fuzz_ado PRIVATE ${_fuzz_flags})
      target_compile_options(ado PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    endif()

    # In the fuzz build itself: a short run over the seed corpus.
    add_test(NAME fuzz_scan_run
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh --run ${CMAKE_BINARY_DIR}/tests ${CMAKE_BINARY_DIR}/fuzz-run
                     ${CMAKE_BINARY_DIR}/bin/mkjet ${QUARVEL_CORPUS_DIR})
    set_tests_properties(fuzz_scan_run PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
  endif()
else()
  # In the ordinary build: make the clang fuzz build in <build>/fuzz when clang is there, and run it
  # for a short while over the seed corpus. Skips without clang.
  add_test(NAME fuzz_smoke
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh --build ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz
                   ${CMAKE_BINARY_DIR}/bin/mkjet ${QUARVEL_CORPUS_DIR})
  set_tests_properties(fuzz_smoke PROPERTIES TIMEOUT 400 SKIP_RETURN_CODE 77)
endif()
