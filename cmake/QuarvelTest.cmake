# quarvel_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [ARGS <args...>] [TIMEOUT <s>]
#                  [LAUNCHER <script>])
#
# Builds one test executable and registers it with CTest. Every test runs headless
# (offscreen Qt platform), in a fixed locale, with a configuration folder of its own,
# so no test reads or writes the user's settings. A LAUNCHER runs the test (its path and
# arguments follow the launcher's name) in a session of its own, e.g. on a display.
function(quarvel_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;LAUNCHER" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  # Test headers are included by their folder: "support/JetWriter.h", "forms/tst_files.h".
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    QUARVEL_CORPUS_DIR="${QUARVEL_CORPUS_DIR}"
    QUARVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUARVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(T_LAUNCHER)
    add_test(NAME ${T_NAME} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  endif()
  set(cfg ${CMAKE_BINARY_DIR}/test-home/${T_NAME})
  file(MAKE_DIRECTORY ${cfg}/config ${cfg}/runtime)
  # Qt wants its runtime folder private to the user.
  file(CHMOD ${cfg}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${cfg}/config;XDG_RUNTIME_DIR=${cfg}/runtime;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC;QT_LOGGING_RULES=*.debug=false")
endfunction()
