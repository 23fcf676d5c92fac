#include "servers/game_files.hpp"

#include <string_view>

#include "servers/fixed_names.hpp"
#include "text/file_tests.hpp"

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

// What ends a folder's name: "/" on POSIX; a backslash or "/" on Windows, which takes both.
constexpr std::string_view kNameEnds = kSeparator == "/" ? std::string_view("/") : std::string_view("\\/");

std::string_view file_name_of(std::string_view path) {
    const auto separator = path.find_last_of(kNameEnds);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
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
    if (!base.ends_with(kSeparator)) base += kSeparator;
    for (const GameFile& file : kGameFiles) {
        const Text candidate = base + Text(file.name);
        const auto native = text::path_from_text(candidate);
        if (text::file_exists(native) && !text::is_directory(native)) return game_directory_of(candidate);
    }
    return std::nullopt;
}

}  // namespace upm::servers
