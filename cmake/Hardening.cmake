# The hardening a distribution builds its programs with: position-independent executables,
# stack protection, checked string and memory functions where the optimiser can see the sizes,
# and a read-only relocation table resolved at start-up. QUARVEL_HARDENING=OFF leaves them out.
option(QUARVEL_HARDENING "Build with stack protection, _FORTIFY_SOURCE, full RELRO and PIE" ON)
if(QUARVEL_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # _FORTIFY_SOURCE works only with optimisation; the sanitizers do their own checking. A value
  # the compiler defines of its own accord is replaced, not redefined.
  if(NOT QUARVEL_SANITIZE AND NOT QUARVEL_FUZZ)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
