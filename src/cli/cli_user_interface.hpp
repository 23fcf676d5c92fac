#pragma once
// The command line's message boxes: each message goes to standard error in UTF-8 at once and is
// kept for the command's result (its "message" field).

#include <string>
#include <vector>

#include "cli/terminal.hpp"
#include "text/user_interface.hpp"

namespace upm::cli {

class CliUserInterface : public UserInterface {
public:
    // prefix goes before every line, such as "Main: " for one server of a batch.
    CliUserInterface(MessageSink& sink, std::string prefix = {});

    void show_message(const Text& text, MessageIcon icon) override;
    void process_events() override {}

    const std::vector<std::string>& messages() const { return messages_; }  // UTF-8, in order
    bool any() const { return !messages_.empty(); }
    // Every message of the run, "; " between them.
    std::string joined() const;

private:
    MessageSink& sink_;
    std::string prefix_;
    std::vector<std::string> messages_;
};

}  // namespace upm::cli
