/*
 * Passes each message on to the sink at once and keeps it for the command's result. Messages and
 * reasons sit in two parallel lists that grow together, so one index names a pair.
 */
#include "cli/cli_user_interface.hpp"

#include <utility>

#include "text/messages.hpp"

namespace upm::cli {
namespace {

// Empty parts are skipped, so "a", "" and "b" give "a; b".
std::string joined_nonempty(const std::vector<std::string>& parts) {
    std::string all;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!all.empty()) all += "; ";
        all += part;
    }
    return all;
}

}  // namespace

CliUserInterface::CliUserInterface(MessageSink& sink, std::string prefix) : sink_(sink), prefix_(std::move(prefix)) {}

void CliUserInterface::show_message(const Text& text, MessageIcon, const Reason& reason) {
    messages_.push_back(utf8(text));
    // One line whatever the reason quotes (a file name may hold a line break).
    Reason one_line = reason;
    for (char& c : one_line)
        if (c == '\r' || c == '\n') c = ' ';
    reasons_.push_back(std::move(one_line));
    std::string line = messages_.back();
    if (!reasons_.back().empty()) line += std::string(messages::reason_separator) + reasons_.back();
    // The prefix is handed over separately, so the kept messages do not contain it.
    sink_.message(prefix_, line);
}

std::string CliUserInterface::joined() const { return joined_nonempty(messages_); }

std::string CliUserInterface::joined_reasons() const { return joined_nonempty(reasons_); }

// Stops at the same entry as failure_reason: reasons "", "r", "" give the second message. Without
// any reason it is the last message.
std::string CliUserInterface::failure_message() const {
    for (std::size_t i = 0; i < messages_.size(); ++i)
        if (!reasons_[i].empty()) return messages_[i];
    return messages_.empty() ? std::string() : messages_.back();
}

std::string CliUserInterface::failure_reason() const {
    for (const auto& reason : reasons_)
        if (!reason.empty()) return reason;
    return {};
}

}  // namespace upm::cli
