#pragma once
// A UserInterface for tests: records every message and counts event-processing calls.

#include <functional>
#include <vector>

#include "text/user_interface.hpp"

namespace upm::testing {

struct RecordedMessage {
    Text text;
    MessageIcon icon;
    Reason reason{};  // UTF-8; empty when the message gave none
    bool operator==(const RecordedMessage&) const = default;
};

class RecordingUserInterface : public UserInterface {
public:
    using UserInterface::show_message;
    void show_message(const Text& text, MessageIcon icon, const Reason& reason) override {
        messages.push_back({text, icon, reason});
    }
    void process_events() override {
        ++event_rounds;
        if (on_events) on_events();
    }

    std::vector<RecordedMessage> messages;
    int event_rounds = 0;
    std::function<void()> on_events;  // lets a test act "from an event" during long work
};

class RecordingClipboard : public Clipboard {
public:
    void set_text(const Text& text) override { texts.push_back(text); }
    std::vector<Text> texts;
};

}  // namespace upm::testing
