/*
 * Sends one reload command to one server over RCON and sorts the outcome into a ReloadAttempt.
 * Settings that do not enable RCON end the call before the client is used; otherwise the client's
 * result decides the two flags, the answer lines and the messages.
 */
#include "cli/reload_sender.hpp"

#include "rcon/rcon_client.hpp"
#include "rcon/rcon_messages.hpp"
#include "rcon/rcon_settings.hpp"
#include "text/messages.hpp"
#include "text/user_interface.hpp"

namespace upm::cli {
namespace {

// A terminal has no window events to run while the listener answers.
class NoWindow : public UserInterface {
public:
    using UserInterface::show_message;
    // The message is dropped here; what the user should read is built from the RconResult below.
    void show_message(const Text&, MessageIcon, const Reason&) override {}
    void process_events() override {}
};

}  // namespace

ReloadAttempt send_reload_command(const servers::ServerEntry& server, const Text& command) {
    ReloadAttempt attempt;
    const rcon::RconSettings settings = rcon::read_rcon_settings(server);
    if (!settings.enabled()) {
        // Why (and how to enable it), then what to do meanwhile.
        attempt.messages = {rcon::rcon_settings_message(settings), text::message(messages::cli_no_rcon)};
        return attempt;
    }
    NoWindow no_window;
    const rcon::RconResult result = rcon::send_rcon_command(settings, command, no_window);
    if (result.default_password) attempt.messages.push_back(rcon::rcon_default_password_warning(result));
    attempt.answered = result.outcome == rcon::RconOutcome::Sent;
    // With NoAnswer this is true while answered stays false, so a caller can tell a command that
    // went out from one that did not.
    attempt.sent = attempt.answered || result.outcome == rcon::RconOutcome::NoAnswer ||
                   result.outcome == rcon::RconOutcome::ClosedWithoutAnswer;
    if (attempt.answered) {
        attempt.answer = result.answer;
        if (result.answer_cut) attempt.messages.push_back(text::message(messages::rcon_answer_cut));
    } else {
        attempt.messages.push_back(rcon::rcon_outcome_message(result));
    }
    return attempt;
}

}  // namespace upm::cli
