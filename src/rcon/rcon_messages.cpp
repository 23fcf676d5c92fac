/*
 * Words the outcome of an RCON exchange, or the state of the RCON settings, for the user. Fixed
 * wording comes from the message catalogue, while file names, ports, owners, commands and answers
 * are spliced in between. Settings problems take one path whether they come from a result or
 * straight from the settings, so both read the same. The report builds on the outcome message, and
 * its icon is chosen separately from the same result.
 */
#include "rcon/rcon_messages.hpp"

#include <string>
#include <string_view>

#include "text/messages.hpp"

namespace upm::rcon {
namespace {

using text::message;

Text address(const RconResult& result) { return message(messages::rcon_address) + std::to_string(result.port); }

// A catalogue text, something of the user's (a file name, an address), and the text after it.
Text around(std::string_view before, const Text& middle, std::string_view after) {
    // Only the outer two are looked up in the catalogue; middle goes in unchanged.
    return message(before) + middle + message(after);
}

// Handles just the outcomes that settings_outcome gives for settings that are not enabled; any
// other yields an empty text. The advice on enabling RCON is left off for an unreadable file, a
// too large one and a bad port.
Text settings_problem(RconOutcome outcome, const Text& file) {
    const Text how = message(messages::rcon_how_to_enable);
    switch (outcome) {
    case RconOutcome::NoSettingsFile:
        return around(messages::rcon_no_settings_file, file, messages::rcon_no_settings_file_end) + how;
    case RconOutcome::SettingsUnreadable:
        return around(messages::rcon_settings_unreadable, file, messages::rcon_settings_unreadable_end);
    case RconOutcome::SettingsTooLarge:
        return around(messages::rcon_settings_file, file, messages::rcon_settings_too_large_end);
    case RconOutcome::SettingsNotXml:
        return around(messages::rcon_settings_file, file, messages::rcon_settings_not_xml_end) + how;
    case RconOutcome::NoRocketSettings:
        return around(messages::rcon_settings_file, file, messages::rcon_no_rocket_settings_end) + how;
    case RconOutcome::NoRconElement:
        return around(messages::rcon_settings_file, file, messages::rcon_no_rcon_element_end) + how;
    case RconOutcome::NotEnabled: return around(messages::rcon_not_enabled, file, messages::rcon_not_enabled_end) + how;
    case RconOutcome::BadPort: return around(messages::rcon_bad_port, file, messages::rcon_bad_port_end);
    default: return {};
    }
}

}  // namespace

// The switch names every outcome and has no default, so a compiler that checks enum switches can
// point out a new one without a message here.
Text rcon_outcome_message(const RconResult& result) {
    const Text& file = result.settings_file;
    switch (result.outcome) {
    case RconOutcome::NoSettingsFile:
    case RconOutcome::SettingsUnreadable:
    case RconOutcome::SettingsTooLarge:
    case RconOutcome::SettingsNotXml:
    case RconOutcome::NoRocketSettings:
    case RconOutcome::NoRconElement:
    case RconOutcome::NotEnabled:
    case RconOutcome::BadPort: return settings_problem(result.outcome, file);
    case RconOutcome::CommandInvalid: return message(messages::rcon_command_invalid);
    case RconOutcome::PasswordEmpty:
        return around(messages::rcon_password_empty, file, messages::rcon_password_empty_end);
    case RconOutcome::PasswordHasBlank:
        return around(messages::rcon_password_has_blank, file, messages::rcon_password_has_blank_end);
    case RconOutcome::PasswordTooLong:
        return around(messages::rcon_password_too_long, file, messages::rcon_password_too_long_end);
    case RconOutcome::NotRunning:
        // Five pieces in a row: around supplies the first three, with the address in the middle,
        // then the file and the closing text follow.
        return around(messages::rcon_cannot_connect, address(result), messages::rcon_not_running) + file +
               message(messages::rcon_not_running_end);
    case RconOutcome::ConnectFailed:
        return around(messages::rcon_cannot_connect, address(result), messages::rcon_connect_failed_end);
    case RconOutcome::ClosedAtOnce: return address(result) + message(messages::rcon_closed_at_once_end);
    case RconOutcome::NoGreeting: return address(result) + message(messages::rcon_no_greeting_end);
    case RconOutcome::NotRocketRcon:
        return address(result) + around(messages::rcon_not_rocket_rcon, file, messages::rcon_not_rocket_rcon_end);
    case RconOutcome::ForeignListener:
        // listener_owner is filled by the client for this outcome alone, so no other message may
        // rely on it.
        return address(result) + around(messages::rcon_foreign_listener, result.listener_owner,
                                        messages::rcon_foreign_listener_middle) +
               file + message(messages::rcon_foreign_listener_end);
    case RconOutcome::ListenerOwnerUnknown: return address(result) + message(messages::rcon_listener_owner_unknown_end);
    case RconOutcome::WrongPassword:
        return around(messages::rcon_wrong_password, file, messages::rcon_wrong_password_end);
    case RconOutcome::ClosedWithoutAnswer:
        return around(messages::rcon_command_went_to, address(result), messages::rcon_closed_without_answer_end);
    case RconOutcome::NoAnswer:
        return around(messages::rcon_command_went_to, address(result), messages::rcon_no_answer_end);
    case RconOutcome::Sent:
        // Shows the command as the caller gave it, not the UTF-8 form that went over the wire.
        return around(messages::rcon_sent, address(result), messages::rcon_sent_end) + result.command;
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// Enabled settings must be handled before the last line: settings_outcome maps Enabled to Sent,
// for which settings_problem has no text.
Text rcon_settings_message(const RconSettings& settings) {
    if (settings.enabled())
        return message(messages::rcon_enabled) + std::to_string(settings.port) +
               around(messages::rcon_enabled_file, settings.file, messages::rcon_enabled_end);
    return settings_problem(settings_outcome(settings.status), settings.file);
}

Text rcon_default_password_warning(const RconResult& result) {
    return around(messages::rcon_default_password, result.settings_file, messages::rcon_default_password_end);
}

// Parts are joined by a newline put before each later part, so none is added at the end. A Sent
// result with two answer lines gives the outcome, the answer heading, then the two lines.
Text rcon_report(const RconResult& result) {
    Text report;
    // Not tied to success: the client sets the flag before it connects, so a NotRunning result can
    // carry the warning too.
    if (result.default_password) report += rcon_default_password_warning(result) + "\n";
    report += rcon_outcome_message(result);
    // Answer lines and the note that they were cut appear for Sent only.
    if (result.outcome == RconOutcome::Sent) {
        report += "\n" + message(messages::rcon_answer);
        for (const auto& line : result.answer) report += "\n" + line;
        if (result.answer_cut) report += "\n" + message(messages::rcon_answer_cut);
    }
    return report;
}

MessageIcon rcon_report_icon(const RconResult& result) {
    switch (result.outcome) {
    // A command that got through still shows a warning while the default password is in use.
    case RconOutcome::Sent: return result.default_password ? MessageIcon::Warning : MessageIcon::Information;
    case RconOutcome::NotRunning:
    case RconOutcome::ConnectFailed:
    case RconOutcome::ClosedAtOnce:
    case RconOutcome::NoGreeting:
    case RconOutcome::NotRocketRcon:
    case RconOutcome::ForeignListener:
    case RconOutcome::ListenerOwnerUnknown:
    case RconOutcome::WrongPassword:
    case RconOutcome::ClosedWithoutAnswer:
    case RconOutcome::NoAnswer: return MessageIcon::Error;
    // What remains was stopped before any connection: settings that do not allow sending, or a
    // command or password the client rejects. A new outcome not listed above would also land here.
    default: return MessageIcon::Warning;
    }
}

// Uses the same enabled() test as the client, so a port is shown only where a command could be
// sent; otherwise the cell stays empty.
Text rcon_port_column(const RconSettings& settings) {
    return settings.enabled() ? std::to_string(settings.port) : Text();
}

}  // namespace upm::rcon
