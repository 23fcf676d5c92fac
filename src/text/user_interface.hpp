#pragma once
// The small seams between core code and the windows: message boxes, letting window events run,
// and the clipboard. Qt implements them in the program; tests pass recorders.

#include <string>

#include "text/text.hpp"

namespace upm {

enum class MessageIcon { None, Warning, Information, Error };

// Why something failed, beside a message whose own text stays as it is: the address and the
// transport's error, the HTTP status, the service's code and text, a file and the system's
// error. UTF-8, not code page 936, so that it can name a file whatever its name holds. Empty
// when there is nothing to add.
using Reason = std::string;

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // A modal message box: title "信息：", one OK button, owned by the window it belongs to; the
    // reason, when there is one, in its details.
    virtual void show_message(const Text& text, MessageIcon icon, const Reason& reason) = 0;
    void show_message(const Text& text, MessageIcon icon) { show_message(text, icon, Reason()); }
    // Handles pending window events and returns at once; called between the steps of long work.
    virtual void process_events() = 0;
    // Bracket work that must run to its end even when the user quits meanwhile (an install's two
    // requests): a front end that ends at once on quitting waits for it.
    virtual void begin_committed_work() {}
    virtual void end_committed_work() {}
};

// begin_committed_work() for its lifetime.
class CommittedWork {
public:
    explicit CommittedWork(UserInterface& ui) : ui_(ui) { ui_.begin_committed_work(); }
    ~CommittedWork() { ui_.end_committed_work(); }
    CommittedWork(const CommittedWork&) = delete;
    CommittedWork& operator=(const CommittedWork&) = delete;

private:
    UserInterface& ui_;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void set_text(const Text& text) = 0;
};

}  // namespace upm
