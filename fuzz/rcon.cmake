upm_add_fuzzer(NAME fuzz_rcon_settings SOURCES fuzz_rcon_settings.cpp LIBS upm_rcon)
upm_add_fuzzer(NAME fuzz_rcon_lines SOURCES fuzz_rcon_lines.cpp LIBS upm_rcon)
