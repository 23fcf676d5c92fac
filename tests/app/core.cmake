# Tests of the settings core.
upm_add_test(NAME app_ini_file_test SOURCES ini_file_test.cpp LIBS upm_app_core)
upm_add_test(NAME app_secret_protection_test SOURCES secret_protection_test.cpp LIBS upm_app_core PkgConfig::SODIUM)
upm_add_test(NAME app_settings_test SOURCES settings_test.cpp LIBS upm_app_core)
