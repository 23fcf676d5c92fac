# Server list refresh against a bare listing of the same folders and files.
if(UPM_GUI)
  upm_add_bench(NAME bench_servers SOURCES bench_servers.cpp LIBS upm_gui)
  target_compile_definitions(bench_servers PRIVATE UPM_BENCH_GUI=1)
else()
  upm_add_bench(NAME bench_servers SOURCES bench_servers.cpp LIBS upm_servers)
endif()
