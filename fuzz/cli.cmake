upm_add_fuzzer(NAME fuzz_terminal_text SOURCES fuzz_terminal_text.cpp LIBS upm_cli upm_rcon)
