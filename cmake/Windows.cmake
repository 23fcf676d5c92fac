# The Windows build: mingw-w64 on Linux against the prefix that tools/windows/deps.sh makes (its
# toolchain file lies in it), the tests run under Wine (./dev test --windows).

# What is not ported to Windows yet, in one place: sources that would call POSIX directly (none
# now: every source reaches the system through src/system/), and targets that use POSIX
# themselves (tests and the test peers that start Linux-side servers). The Windows build leaves
# them out, so everything else builds and its tests run.
set(UPM_WINDOWS_NOT_PORTED_SOURCES)
set(UPM_WINDOWS_NOT_PORTED_TARGETS
  # Faults only POSIX can stage: small mounted file systems (full, read-only), and server folders
  # that are FIFOs, link loops or unreadable to their user.
  reliability_file_system_faults_test
  reliability_server_folders_test)

if(NOT WIN32)
  set(UPM_WINDOWS_NOT_PORTED_SOURCES)
  return()
endif()

# Tests are listed when they run, through Wine, not when they are built.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # The build's own Wine prefix, and the dependency prefix's DLLs on Wine's search path.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/tools/wine/wine-run;${PROJECT_BINARY_DIR}/wine;${UPM_WINDOWS_PREFIX}/bin")
endif()

# upm_windows_sources(VAR FOLDER source...): the sources of src/FOLDER that build on Windows. A
# library none of whose sources is ported yet is built empty, so that its users still configure.
function(upm_windows_sources var folder)
  set(kept)
  foreach(source IN LISTS ARGN)
    if("src/${folder}/${source}" IN_LIST UPM_WINDOWS_NOT_PORTED_SOURCES)
      continue()
    endif()
    if(source MATCHES "_windows\\.cpp$" AND NOT EXISTS "${PROJECT_SOURCE_DIR}/src/${folder}/${source}")
      message(STATUS "Not written for Windows yet: src/${folder}/${source}")
      continue()
    endif()
    list(APPEND kept ${source})
  endforeach()
  if(NOT kept)
    set(kept "${PROJECT_BINARY_DIR}/windows_not_ported/${folder}.cpp")
    file(CONFIGURE OUTPUT "${kept}" CONTENT "// Nothing of src/${folder} is ported to Windows yet.\n")
  endif()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# Called last: the targets not ported stay defined (their users still configure) but are not built.
function(upm_windows_leave_out)
  foreach(target IN LISTS UPM_WINDOWS_NOT_PORTED_TARGETS)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
endfunction()

# upm_copy_qt_translation(FOLDER): Qt's own Simplified Chinese catalogue (Debian's
# qt6-translations-l10n; the .qm files are the same on both systems) into FOLDER, where the window
# program and the window tests built there look first: beside the executable.
set(UPM_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH "Where the host's Qt translations lie")
function(upm_copy_qt_translation folder)
  configure_file(${UPM_QT_TRANSLATIONS}/qtbase_zh_CN.qm ${folder}/qtbase_zh_CN.qm COPYONLY)
endfunction()
