# upm_windows (MainWindow) and the unturned-plugin-manager executable.
add_library(upm_windows STATIC
  main_window.cpp
  qt_user_interface.cpp
  file_chooser.cpp)
target_include_directories(upm_windows PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(upm_windows PUBLIC upm_options upm_app_core upm_servers_qt upm_service_qt upm_text_qt Qt6::Widgets)

add_executable(unturned-plugin-manager main.cpp)
target_compile_definitions(unturned-plugin-manager PRIVATE
  "UPM_DEFAULT_SERVICE_HOST=\"${UPM_DEFAULT_SERVICE_HOST}\"")
target_link_libraries(unturned-plugin-manager PRIVATE upm_options upm_windows upm_http upm_service)
# The program reads the fontconfig configuration while Qt starts (see main.cpp).
find_package(Fontconfig)
if(Fontconfig_FOUND)
  target_link_libraries(unturned-plugin-manager PRIVATE Fontconfig::Fontconfig)
  target_compile_definitions(unturned-plugin-manager PRIVATE UPM_HAVE_FONTCONFIG)
endif()

# Installed as a user-writable folder tree: the settings file lives beside the executable.
include(GNUInstallDirs)
install(TARGETS unturned-plugin-manager RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES install/unturned-plugin-manager.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES install/unturned-plugin-manager.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
