# Printing with the accessibility bridge up, on a display and a session bus of the test's own
# (accessibility_session.sh; skipped where Xvfb, dbus or at-spi2-core is missing).
quarvel_add_test(NAME tst_print_accessibility SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_print_accessibility.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/tst_find_fixture.h LIBS quarvelcore jetwriter Qt6::Test
                 LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/accessibility_session.sh)
