#pragma once
// Sending one console command to a server's RCON listener on this machine, with bounded time
// and memory whatever the other end does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "rcon/rcon_lines.hpp"
#include "rcon/rcon_settings.hpp"
#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::rcon {

struct RconOptions {
    std::chrono::milliseconds connect_timeout{2000};
    std::chrono::milliseconds greeting_timeout{3000};  // for the banner line after connecting
    std::chrono::milliseconds answer_timeout{3000};    // for the first line after the command
    std::chrono::milliseconds quiet_period{500};       // the answer ends when the line is quiet this long
    std::chrono::milliseconds overall_timeout{8000};   // from connecting to the end of the answer
    std::chrono::milliseconds close_timeout{500};      // for the listener to close after "quit"
    std::size_t max_line_bytes = kRconMaxLineBytes;
    std::size_t max_received_bytes = 64 * 1024;  // everything the listener sends, banner included
};

enum class RconOutcome {
    // The settings do not let us send (nothing connects).
    NoSettingsFile,
    SettingsUnreadable,
    SettingsTooLarge,
    SettingsNotXml,
    NoRocketSettings,
    NoRconElement,
    NotEnabled,
    BadPort,
    // Refused before connecting: the exchange could never work.
    CommandInvalid,    // empty, more than one line, a control character, or longer than a line
    PasswordEmpty,     // "login" alone is no login
    PasswordHasBlank,  // the listener compares only the first word
    PasswordTooLong,   // "login " + password would be cut at the listener's line limit
    // On the wire.
    NotRunning,           // connection refused: nothing listens on the port
    ConnectFailed,        // no connection for another reason (or not in time)
    ClosedAtOnce,         // closed before the banner (often the listener's connection limit)
    NoGreeting,           // connected, but no banner in time; nothing sent
    NotRocketRcon,        // the first line is not "RocketRcon ..."; the password is not sent to it
    ForeignListener,      // the listener belongs to another user (not the settings file's owner, not root)
    ListenerOwnerUnknown, // the system could not say whose the listener is; nothing sent
    WrongPassword,        // "Error: Invalid password!" / "Authentication failed." / not logged in
    ClosedWithoutAnswer,  // the listener closed after the command without a line
    NoAnswer,             // the command went out; no line came back in time
    Sent,                 // the command went out and the server answered
};

struct RconResult {
    RconOutcome outcome = RconOutcome::NoSettingsFile;
    std::uint16_t port = 0;
    Text settings_file;             // the settings file as the user sees its path
    Text command;                   // as given
    bool default_password = false;  // still "changeme": anyone who knows the default controls the server
    Text banner;                    // the listener's first line, fit to show
    Text listener_owner;            // for ForeignListener: the user the listener belongs to
    std::vector<Text> answer;       // the lines after the command, fit to show
    bool answer_cut = false;        // a line or the whole answer was longer than the limits
};

// The outcome that a settings status stands for (Sent for Enabled: the settings allow sending).
RconOutcome settings_outcome(SettingsStatus status);

// Connects to 127.0.0.1 on the settings' port, reads the banner, logs in, sends the command,
// collects what the server prints until the line is quiet, says "quit" and closes. command is
// one console line in code page 936, sent as UTF-8; the password is sent only after a
// "RocketRcon" banner, and only to a listener of the settings file's owner, of the user, or of
// root (any user can listen on a port the server left free). Lets ui process window events while
// it waits.
RconResult send_rcon_command(const RconSettings& settings, const Text& command, UserInterface& ui,
                             const RconOptions& options = {});

// The same with the settings read from the server folder's Rocket/Rocket.config.xml.
RconResult send_rcon_command(const std::filesystem::path& server_folder, const Text& command, UserInterface& ui,
                             const RconOptions& options = {});

}  // namespace upm::rcon
