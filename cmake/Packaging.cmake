# Debian packages through CPack (./dev package): two of them, so that a headless server installs
# the command line without the window program's Qt and X libraries.
#   unturned-plugin-manager-cli  the command line, its manual page and bash completion
#   unturned-plugin-manager      the window program; it depends on the command line package, so
#                                a desktop gets both and they share one settings file
# Both are built to pass lintian: stripped programs, compressed manual pages, a copyright file
# and a changelog in each package's documentation folder.
set(UPM_MAINTAINER "Unturned plugin manager maintainers <maintainers@users.noreply.c-seed-f513a1f0.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME unturned-plugin-manager)
set(CPACK_PACKAGE_VENDOR "Unturned plugin manager maintainers")
set(CPACK_PACKAGE_CONTACT "${UPM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${UPM_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manage Rocket plugins of Unturned dedicated servers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME unturned-plugin-manager-cli)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME unturned-plugin-manager)
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS bash-completion)
# CPack puts the summary above each description and indents the lines.
set(CPACK_DEBIAN_CLI_DESCRIPTION "The command line, for machines without a display: it lists the server
folders of an Unturned game directory with their keys, writes server keys,
shows the framework module's state, and installs, uninstalls and reloads
plugins through the plugin service. Each user has a settings file of their
own, ~/.config/unturned-plugin-manager/Config.ini.")
set(CPACK_DEBIAN_GUI_DESCRIPTION "The window program over the same core as the command line: the server
list and keys, the framework module's state, the plugin catalogue, the
membership, and each server's plugins, installed and uninstalled through
the plugin service. It shares the command line's settings file.")
set(CPACK_COMPONENT_GUI_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
if(UPM_GUI)
  set(CPACK_COMPONENTS_ALL cli gui)
else()
  set(CPACK_COMPONENTS_ALL cli)
endif()

# The compressed files each package carries (gzip -n: no name or time inside, so a rebuild gives
# the same bytes), made by the upm_package_files target that ./dev package builds.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(upm_package_dir ${CMAKE_BINARY_DIR}/package-files)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/changelog.in ${upm_package_dir}/changelog @ONLY)
set(upm_package_outputs ${upm_package_dir}/changelog.gz)
add_custom_command(OUTPUT ${upm_package_dir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${upm_package_dir}/changelog > ${upm_package_dir}/changelog.gz
  DEPENDS ${upm_package_dir}/changelog VERBATIM)
foreach(page IN ITEMS src/cli/install/unturned-plugin-manager-cli.1 src/gui/install/unturned-plugin-manager.1)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${upm_package_dir}/${name}.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/${page} > ${upm_package_dir}/${name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
  list(APPEND upm_package_outputs ${upm_package_dir}/${name}.gz)
endforeach()
add_custom_target(upm_package_files ALL DEPENDS ${upm_package_outputs})

include(GNUInstallDirs)
install(FILES ${upm_package_dir}/unturned-plugin-manager-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
foreach(component IN ITEMS cli gui)
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/copyright ${upm_package_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component})
endforeach()
if(UPM_GUI)
  install(FILES ${upm_package_dir}/unturned-plugin-manager.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
endif()
include(CPack)
