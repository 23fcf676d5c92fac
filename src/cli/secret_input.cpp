/*
 * Reads one secret line, from a terminal without echo or from all of piped standard input. Both
 * ways end in from_line, which drops the line ending, refuses inner breaks and converts to code
 * page 936.
 */
#include "cli/secret_input.hpp"

#include <string>

#include "cli/terminal.hpp"
#include "system/console.hpp"

namespace upm::cli {
namespace {

// Far more than any key; a larger input is not one line of a key.
constexpr std::size_t kMaxInput = 64 * 1024;

SecretInput from_line(std::string line, bool more_after_line) {
    if (line.ends_with('\n')) line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
    if (more_after_line || line.find_first_of("\r\n") != std::string::npos) return {SecretStatus::LineBreak, {}};
    return {SecretStatus::Read, from_utf8(line)};
}

SecretInput read_from_terminal(std::string_view prompt) {
    auto line = system::read_terminal_line_unechoed(prompt, kMaxInput);
    if (!line) return {SecretStatus::Closed, {}};
    return from_line(std::move(*line), false);
}

}  // namespace

SecretInput read_secret(std::string_view prompt_utf8) {
    if (system::standard_input_is_terminal()) return read_from_terminal(prompt_utf8);
    std::string input;
    char buffer[4096];
    for (;;) {
        const long got = system::read_input(buffer, sizeof buffer);
        if (got <= 0) break;
        input.append(buffer, static_cast<std::size_t>(got));
        if (input.size() > kMaxInput) return {SecretStatus::LineBreak, {}};
    }
    // A lone line feed is not empty input: it comes out as Read with an empty value.
    if (input.empty()) return {SecretStatus::Closed, {}};
    const auto first_break = input.find('\n');
    // For "key\nx" the break is at 3 and 4 < 5, so more follows; for "key\n" 4 < 4 fails and the
    // line stands alone.
    const bool more = first_break != std::string::npos && first_break + 1 < input.size();
    return from_line(std::move(input), more);
}

}  // namespace upm::cli
