#include "servers/game_files.hpp"

#include <algorithm>
#include <string_view>

#include "servers/fixed_names.hpp"
#include "text/file_tests.hpp"
#include "text/text.hpp"

namespace upm::servers {
namespace {

struct GameFile {
    std::string_view name;
    std::string_view filter_pattern;
    bool whole_file_name;  // false: the path need only end in the name
};

constexpr GameFile kGameFiles[] = {
    {"Unturned.exe", "*.exe", false},
    {"Unturned_Headless.x86_64", "Unturned_Headless.x86_64", true},
    {"Unturned.x86_64", "Unturned.x86_64", true},
};

// The name after the last separator. Only character starts count: the second byte of a
// double-byte character may be a backslash, and it ends no folder name.
std::string_view file_name_of(std::string_view path) {
    std::size_t start = 0;
    for (const char separator : kSeparators) {
        const std::string_view needle(&separator, 1);
        // A 1-based position is the 0-based index just after the separator.
        for (int at = text::find(path, needle); at > 0; at = text::find(path, needle, at + 1))
            start = std::max(start, static_cast<std::size_t>(at));
    }
    return path.substr(start);
}

}  // namespace

Text game_file_filter() {
    Text filter = "Unturned(";
    for (const GameFile& file : kGameFiles) {
        if (&file != &kGameFiles[0]) filter += ' ';
        filter += file.filter_pattern;
    }
    return filter + ")";
}

std::optional<Text> game_directory_of(const Text& chosen_file) {
    for (const GameFile& file : kGameFiles) {
        const bool matches =
            file.whole_file_name ? file_name_of(chosen_file) == file.name : chosen_file.ends_with(file.name);
        if (matches) return chosen_file.substr(0, chosen_file.size() - file.name.size());
    }
    return std::nullopt;
}

std::optional<Text> game_directory_in(const Text& folder) {
    Text base = folder;
    // Ends in a separator when no name follows the last one (a trailing backslash may be the second
    // byte of a double-byte character, which is no separator).
    if (base.empty() || !file_name_of(base).empty()) base += kSeparator;
    for (const GameFile& file : kGameFiles) {
        const Text candidate = base + Text(file.name);
        const auto native = text::path_from_text(candidate);
        if (text::file_exists(native) && !text::is_directory(native)) return game_directory_of(candidate);
    }
    return std::nullopt;
}

}  // namespace upm::servers
