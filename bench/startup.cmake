# Whole-process start-up of the program (to its main window being mapped) against a bare Qt
# Widgets window, both under one private Xvfb display.
if(UPM_GUI)
  find_package(X11 REQUIRED)
  add_executable(bare_window bare_window.cpp)
  target_link_libraries(bare_window PRIVATE upm_options Qt6::Widgets)
  upm_add_bench(NAME bench_startup SOURCES bench_startup.cpp LIBS X11::X11 upm_service)
  add_dependencies(bench_startup bare_window unturned-plugin-manager)
  target_compile_definitions(bench_startup PRIVATE
    "UPM_BENCH_PROGRAM=\"$<TARGET_FILE:unturned-plugin-manager>\""
    "UPM_BENCH_BARE_WINDOW=\"$<TARGET_FILE:bare_window>\""
    "UPM_BENCH_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
endif()
