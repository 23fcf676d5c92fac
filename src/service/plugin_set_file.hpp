#pragma once
// A wanted plugin set kept in a file (in version control, say): one plugin id a line, "#" and
// what follows it a comment, blank lines ignored, UTF-8 (an editor's byte order mark allowed).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace upm::service {

// A plugin set file is a short list; anything longer than this is not one.
inline constexpr std::size_t kPluginSetFileLimit = 1024 * 1024;

enum class PluginSetProblem {
    none,
    unreadable,  // missing, not a regular file, or larger than the limit
    bad_id,      // a line that is not one plain token (a blank inside, a control character, not UTF-8)
    duplicate,   // an id on two lines
    empty,       // no id at all
};

struct PluginSet {
    std::vector<Text> ids;  // in the file's order, code page 936
    PluginSetProblem problem = PluginSetProblem::none;
    int line = 0;        // the line at fault (1-based); for a duplicate its second line
    int first_line = 0;  // a duplicate's first line
    Text id;             // the text at fault (a duplicate's id, the bad line's text)
};

// The ids of the file's content; a problem leaves ids empty, so nothing is planned from half a file.
PluginSet parse_plugin_set(std::string_view utf8_content);
PluginSet read_plugin_set(const std::filesystem::path& file);

// What the user is told about a problem (code page 936); file_text names the file.
Text plugin_set_problem_message(const PluginSet& set, const Text& file_text);

}  // namespace upm::service
