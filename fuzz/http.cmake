upm_add_fuzzer(NAME fuzz_response SOURCES fuzz_response.cpp LIBS upm_http)
