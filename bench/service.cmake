# The catalogue fill against the same two requests over bare libcurl plus one JSON parse.
if(UPM_GUI)
  upm_add_bench(NAME bench_service SOURCES bench_service.cpp
    LIBS upm_gui upm_service_test_support CURL::libcurl Boost::json)
endif()
