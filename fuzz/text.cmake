upm_add_fuzzer(NAME fuzz_text SOURCES fuzz_text.cpp LIBS upm_text)
