# upm_library(NAME target FOLDER folder SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
#
# One static library per folder of src/. Its users include its headers as "folder/name.hpp", but
# they see only the headers of the libraries they link: each library exports a folder of its own
# in the build tree that holds one forwarding header per header of its source folder. A layer
# that includes a header of a layer above it (or one it does not link) fails to build.
function(upm_library)
  cmake_parse_arguments(L "" "NAME;FOLDER" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(WIN32)
    upm_windows_sources(L_SOURCES ${L_FOLDER} ${L_SOURCES})
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_link_libraries(${L_NAME} PUBLIC upm_options ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  upm_export_headers(${L_NAME} ${L_FOLDER})
endfunction()

function(upm_export_headers target folder)
  set(source "${PROJECT_SOURCE_DIR}/src/${folder}")
  set(exports "${PROJECT_BINARY_DIR}/exports/${target}")
  file(GLOB headers CONFIGURE_DEPENDS "${source}/*.hpp")
  set(wanted)
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    list(APPEND wanted "${exports}/${folder}/${name}")
    # Written only when the content changes, so a new configure rebuilds nothing.
    file(CONFIGURE OUTPUT "${exports}/${folder}/${name}" CONTENT "#pragma once\n#include \"${header}\"\n")
  endforeach()
  # A header removed from the source folder stops being reachable.
  file(GLOB stale "${exports}/${folder}/*.hpp")
  foreach(file IN LISTS stale)
    if(NOT file IN_LIST wanted)
      file(REMOVE "${file}")
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC "${exports}")
endfunction()
