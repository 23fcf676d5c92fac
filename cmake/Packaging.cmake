# Debian packages through CPack (./dev package): two of them, so that a headless server installs
# the command line without the window program's Qt and X libraries.
#   unturned-plugin-manager-cli  the command line, its manual page and bash completion
#   unturned-plugin-manager      the window program; it depends on the command line package, so
#                                a desktop gets both and they share one settings folder
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME unturned-plugin-manager)
set(CPACK_PACKAGE_VENDOR "Unturned plugin manager developers")
set(CPACK_PACKAGE_CONTACT "Unturned plugin manager developers <maintainers@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manage Rocket plugins of Unturned dedicated servers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME unturned-plugin-manager-cli)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME unturned-plugin-manager)
set(CPACK_COMPONENT_CLI_DESCRIPTION "Unturned plugin manager on the command line, for machines without a display")
set(CPACK_COMPONENT_GUI_DESCRIPTION "Unturned plugin manager, the window program")
set(CPACK_COMPONENT_GUI_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
if(UPM_GUI)
  set(CPACK_COMPONENTS_ALL cli gui)
else()
  set(CPACK_COMPONENTS_ALL cli)
endif()
include(CPack)
