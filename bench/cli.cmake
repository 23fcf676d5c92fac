# The command line as whole processes (see bench_cli.cpp). The bare lister is no benchmark: its
# name keeps it out of the bench_* programs that ./dev bench runs.
add_executable(bare_server_list bare_server_list.cpp)
target_link_libraries(bare_server_list PRIVATE upm_options)
upm_add_bench(NAME bench_cli SOURCES bench_cli.cpp LIBS upm_service_test_support upm_test_support)
add_dependencies(bench_cli unturned-plugin-manager-cli bare_server_list)
target_compile_definitions(bench_cli PRIVATE
  "UPM_BENCH_CLI=\"$<TARGET_FILE:unturned-plugin-manager-cli>\""
  "UPM_BENCH_BARE_LIST=\"$<TARGET_FILE:bare_server_list>\"")
