#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "script/json_document.hpp"
#include "text/encoding.hpp"

namespace upm::script {
namespace {

namespace fs = std::filesystem;

// The suite is kept under tests/data; a shared folder beside the checkout is the fallback.
fs::path suite_folder() {
    const fs::path tail = fs::path("json") / "test_parsing";
    if (const char* root = std::getenv("UPM_CONFORMANCE_DIR"); root && fs::is_directory(root / tail))
        return root / tail;
    const char* source = std::getenv("UPM_SOURCE_DIR");
    for (fs::path dir = source ? fs::path(source) : fs::current_path(); !dir.empty(); dir = dir.parent_path()) {
        if (fs::is_directory(dir / "shared" / "conformance" / tail)) return dir / "shared" / "conformance" / tail;
        if (dir == dir.parent_path()) break;
    }
    return {};
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    bool parsed = false;
    bool null_root = false;  // the text was valid JSON for null: parse reports false for it
};

// The program reads UTF-8 answers through the code page 936 conversion; a file holding a NUL byte
// cannot become a Text and goes in as it is.
Outcome parse_file(const fs::path& file) {
    const std::string bytes = read_all(file);
    JsonDocument doc;
    Outcome outcome;
    outcome.parsed = bytes.find('\0') != std::string::npos ? doc.parse(bytes) : doc.parse(text::utf8_to_gbk(bytes));
    doc.get_text("[0]");
    doc.get_count("[0]");
    const Text text = doc.to_text();
    const auto first = bytes.find_first_not_of(" \t\r\n");
    outcome.null_root = first != std::string::npos && bytes.compare(first, 4, "null") == 0 && text == "null";
    return outcome;
}

// The n_ cases that json2's parse takes, and so the program takes too: its string rule excludes
// only the quote, the backslash, CR and LF, so a raw tab parses. The suite's other raw control
// character in a string, n_string_unescaped_ctrl_char.json, is a NUL, which no text of the
// program can hold (the text ends there, as on Windows), so it stays refused with the rest.
// n_string_unescaped_newline.json (a raw LF) and n_string_escaped_ctrl_char_tab.json (a
// backslash before a raw tab) are refused by json2 as well.
const std::set<std::string> kInvalidCasesJson2Takes = {"n_string_unescaped_tab.json"};

// The i_ cases of lone surrogate escapes, which json2 takes and the code page turns into "?".
const std::set<std::string> kLoneSurrogateCases = {
    "i_string_1st_surrogate_but_2nd_missing.json",
    "i_string_1st_valid_surrogate_2nd_invalid.json",
    "i_string_incomplete_surrogate_and_escape_valid.json",
    "i_string_incomplete_surrogate_pair.json",
    "i_string_incomplete_surrogates_escape_valid.json",
    "i_string_invalid_lonely_surrogate.json",
    "i_string_invalid_surrogate.json",
    "i_string_inverted_surrogates_U+1D11E.json",
    "i_string_lone_second_surrogate.json",
};

TEST(JsonConformance, AcceptsValidRejectsInvalidSurvivesTheRest) {
    const fs::path folder = suite_folder();
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    ASSERT_FALSE(fs::is_empty(folder));
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Outcome outcome = parse_file(entry.path());
        if (kInvalidCasesJson2Takes.contains(name) || kLoneSurrogateCases.contains(name)) {
            seen.insert(name);
            EXPECT_TRUE(outcome.parsed);
        } else if (name.starts_with("y_")) {
            EXPECT_TRUE(outcome.parsed || outcome.null_root);
        } else if (name.starts_with("n_")) {
            EXPECT_FALSE(outcome.parsed);
        }
    }
    // Every listed case is in the suite, so the lists cannot quietly name nothing.
    EXPECT_EQ(seen.size(), kInvalidCasesJson2Takes.size() + kLoneSurrogateCases.size());
}

}  // namespace
}  // namespace upm::script
