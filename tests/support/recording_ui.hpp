#pragma once
// A UserInterface for tests: records every message and counts event-processing calls.

#include <functional>
#include <ostream>
#include <vector>

#include "text/encoding.hpp"
#include "text/user_interface.hpp"

namespace upm::testing {

struct RecordedMessage {
    Text text;
    MessageIcon icon;
    Reason reason{};  // UTF-8; empty when the message gave none
    bool operator==(const RecordedMessage&) const = default;
};

inline void PrintTo(const RecordedMessage& message, std::ostream* os) {
    *os << '"' << text::gbk_to_utf8(message.text) << "\" (icon " << static_cast<int>(message.icon) << ")";
    if (!message.reason.empty()) *os << " reason \"" << message.reason << '"';
}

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

    // The messages with their reasons left out, for a test that judges the reasons apart.
    std::vector<RecordedMessage> without_reasons() const {
        std::vector<RecordedMessage> bare = messages;
        for (auto& message : bare) message.reason.clear();
        return bare;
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
