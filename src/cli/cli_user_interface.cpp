#include "cli/cli_user_interface.hpp"

#include <utility>

namespace upm::cli {

CliUserInterface::CliUserInterface(MessageSink& sink, std::string prefix) : sink_(sink), prefix_(std::move(prefix)) {}

void CliUserInterface::show_message(const Text& text, MessageIcon) {
    messages_.push_back(utf8(text));
    sink_.message(prefix_, messages_.back());
}

std::string CliUserInterface::joined() const {
    std::string all;
    for (const auto& message : messages_) {
        if (!all.empty()) all += "; ";
        all += message;
    }
    return all;
}

}  // namespace upm::cli
