upm_add_bench(NAME bench_http SOURCES bench_http.cpp
  LIBS upm_http upm_http_test_peers CURL::libcurl)
