/*
 * Reads a list of plugin ids, one to a line with # comments, and words the message for a list that
 * is refused. read_plugin_set() fetches the bytes, parse_plugin_set() turns them into ids in file
 * order, and plugin_set_problem_message() explains the result. The first problem ends the parse
 * and discards the ids found so far, so a list is taken whole or not at all.
 */
#include "service/plugin_set_file.hpp"

#include <string>
#include <system_error>
#include <unordered_map>

#include "service/plugin_views.hpp"
#include "text/encoding.hpp"
#include "text/file_read.hpp"
#include "text/messages.hpp"

namespace upm::service {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_blanks_around(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The same rule as the reload command's id: one token, no blank of any kind, no control
// character; and text that survives the trip into code page 936 unchanged (valid UTF-8 that the
// service's code page can hold).
std::optional<Text> plain_id(std::string_view utf8_text) {
    Text id = text::utf8_to_gbk(utf8_text);
    if (text::gbk_to_utf8(id) != utf8_text || !reload_command(id)) return std::nullopt;
    return id;
}

PluginSet failed(PluginSetProblem problem, int line = 0, Text id = {}, int first_line = 0) {
    PluginSet set;
    set.problem = problem;
    set.line = line;
    set.first_line = first_line;
    set.id = std::move(id);
    return set;
}

}  // namespace

PluginSet parse_plugin_set(std::string_view content) {
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    PluginSet set;
    std::unordered_map<Text, int> line_of;
    int number = 0;
    while (!content.empty()) {
        const auto end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // A last line without a line feed takes all that is left, and the emptied content ends the
        // loop.
        content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
        // Counted before empty and comment lines are skipped, so the number is the line's place in
        // the file.
        ++number;
        // Removed here because the trimming below takes off only spaces and tabs.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // The comment goes first, then the blanks: "  123  # old" gives "123", and a line starting
        // with # becomes empty.
        line = without_blanks_around(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const auto id = plain_id(line);
        if (!id) return failed(PluginSetProblem::bad_id, number, text::utf8_to_gbk(line));
        const auto [at, added] = line_of.emplace(*id, number);
        if (!added) return failed(PluginSetProblem::duplicate, number, *id, at->second);
        set.ids.push_back(*id);
    }
    // A file of only comments or blank lines is refused as well.
    if (set.ids.empty()) return failed(PluginSetProblem::empty);
    return set;
}

PluginSet read_plugin_set(const std::filesystem::path& file) {
    std::error_code error;
    // A FIFO or a device is no list: reading one could wait for ever.
    if (!std::filesystem::is_regular_file(file, error)) return failed(PluginSetProblem::unreadable);
    const auto read = text::read_file_start(file, kPluginSetFileLimit);
    // A file over the limit is refused whole, since parsing its start would drop the ids after the
    // cut or split one.
    if (!read || read->cut) return failed(PluginSetProblem::unreadable);
    return parse_plugin_set(std::string_view(reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size()));
}

// Gives an empty text when the set has no problem. A duplicate is reported with both of its lines,
// the earlier one first.
Text plugin_set_problem_message(const PluginSet& set, const Text& file_text) {
    const auto line = [](int n) { return std::to_string(n); };
    switch (set.problem) {
    case PluginSetProblem::none: return {};
    case PluginSetProblem::unreadable: return text::message(messages::plan_file_unreadable) + file_text;
    case PluginSetProblem::empty:
        return text::message(messages::plan_file_empty) + file_text + text::message(messages::plan_nothing_sent);
    case PluginSetProblem::bad_id:
        return text::message(messages::plan_file_bad_id) + set.id + text::message(messages::plan_file_at) + file_text +
               text::message(messages::plan_file_line) + line(set.line) + text::message(messages::plan_file_line_end) +
               text::message(messages::plan_nothing_sent);
    case PluginSetProblem::duplicate:
        return text::message(messages::plan_file_duplicate) + set.id + text::message(messages::plan_file_at) +
               file_text + text::message(messages::plan_file_line) + line(set.first_line) +
               text::message(messages::plan_file_line_and) + line(set.line) +
               text::message(messages::plan_file_line_end) + text::message(messages::plan_nothing_sent);
    }
    return {};
}

}  // namespace upm::service
