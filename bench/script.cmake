upm_add_bench(NAME bench_json SOURCES bench_json.cpp LIBS upm_script Boost::json)
