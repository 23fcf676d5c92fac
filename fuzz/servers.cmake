upm_add_fuzzer(NAME fuzz_server_key SOURCES fuzz_server_key.cpp LIBS upm_servers)
