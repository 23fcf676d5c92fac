upm_add_fuzzer(NAME fuzz_json_document SOURCES fuzz_json_document.cpp LIBS upm_script)
upm_add_fuzzer(NAME fuzz_regex_matcher SOURCES fuzz_regex_matcher.cpp LIBS upm_script)
upm_add_fuzzer(NAME fuzz_regex_pattern SOURCES fuzz_regex_pattern.cpp LIBS upm_script)
