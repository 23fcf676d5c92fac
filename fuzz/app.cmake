# The settings file reader and writer.
upm_add_fuzzer(NAME fuzz_ini SOURCES fuzz_ini.cpp LIBS upm_app)
