# Tests of the main window.
upm_add_test(NAME main_window_test SOURCES main_window_test.cpp LIBS upm_windows Qt6::Test)
upm_add_test(NAME main_window_service_test SOURCES main_window_service_test.cpp
  LIBS upm_windows upm_service_test_support Qt6::Test)
target_include_directories(main_window_service_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/service)
