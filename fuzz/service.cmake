upm_add_fuzzer(NAME fuzz_service SOURCES fuzz_service.cpp LIBS upm_service)
