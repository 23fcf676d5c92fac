# Tests of the main window.
upm_add_test(NAME main_window_test SOURCES main_window_test.cpp LIBS upm_windows Qt6::Test)
