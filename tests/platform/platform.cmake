# The platform layer: settings store, screen and tray, doubles and dialogs, printer, help viewer.
quarvel_add_test(NAME tst_platform_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_platform_settings.cpp LIBS platform Qt6::Test)
quarvel_add_test(NAME tst_platform_screen SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_platform_screen.cpp LIBS platform Qt6::Test)
quarvel_add_test(NAME tst_platform_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_platform_dialogs.cpp LIBS platform Qt6::Test)
quarvel_add_test(NAME tst_platform_printer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_platform_printer.cpp LIBS platform Qt6::Test)
quarvel_add_test(NAME tst_platform_help SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_platform_help.cpp LIBS platform Qt6::Test)
