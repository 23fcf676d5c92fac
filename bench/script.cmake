upm_add_bench(NAME bench_json SOURCES bench_json.cpp LIBS upm_script Boost::json)
upm_add_bench(NAME bench_regex SOURCES bench_regex.cpp LIBS upm_script PkgConfig::PCRE2)
