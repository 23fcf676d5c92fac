# upm_app_core: settings file, INI form, APPKEY protection.
add_library(upm_app_core STATIC
  settings.cpp
  ini_file.cpp
  secret_protection.cpp)
target_include_directories(upm_app_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(upm_app_core PUBLIC upm_options upm_text PRIVATE PkgConfig::SODIUM)
