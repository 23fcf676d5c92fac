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

    // One line: the message, then "：" and the reason when there is one.
    using UserInterface::show_message;
    void show_message(const Text& text, MessageIcon icon, const Reason& reason) override;
    void process_events() override {}

    const std::vector<std::string>& messages() const { return messages_; }  // UTF-8, in order
    bool any() const { return !messages_.empty(); }
    // Every message of the run, "; " between them.
    std::string joined() const;
    // The reasons given, "; " between them; empty when no message gave one.
    std::string joined_reasons() const;
    // The first failure's message and reason (the first message that gave a reason, else the
    // last message), for a command's error object.
    std::string failure_message() const;
    std::string failure_reason() const;

private:
    MessageSink& sink_;
    std::string prefix_;
    std::vector<std::string> messages_;
    std::vector<std::string> reasons_;  // beside messages_, one per message (maybe empty)
};

}  // namespace upm::cli
