# libFuzzer target over the engine's open + list + scan path. Built only in a clang build
# configured with -DQUARVEL_FUZZ=ON (CC=clang CXX=clang++); tests/fuzz/smoke.sh makes one.
if(QUARVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "QUARVEL_FUZZ needs clang (configure with CC=clang CXX=clang++): no fuzz target")
  elseif(TARGET jet)
    # A fuzz target NAME (NAME.cpp here) over the library LIB. The library is built with the
    # coverage and the sanitizers too, so the fuzzer sees its branches and its faults. Only in
    # this build.
    function(_quarvel_fuzz_target name lib)
      set(_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
      add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}.cpp)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/robust)
      target_link_libraries(${name} PRIVATE ${lib})
      target_compile_options(${name} PRIVATE ${_flags})
      target_link_options(${name} PRIVATE ${_flags})
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                            -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    endfunction()

    _quarvel_fuzz_target(fuzz_scan jet)
    target_link_options(jet INTERFACE -fsanitize=address,undefined)

    # The same over the data-access layer, which writes every value as text.
    if(TARGET ado)
      _quarvel_fuzz_target(fuzz_ado ado)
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
  # The time limit includes building the fuzz build (from scratch in a fresh checkout, two jobs).
  set_tests_properties(fuzz_smoke PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77)
endif()
