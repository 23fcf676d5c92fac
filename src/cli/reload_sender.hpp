#pragma once
// Where the reload command goes to a running server: over the framework's RCON listener when
// the server's Rocket.config.xml enables it. Otherwise it is reported as not sent, for the user
// to paste into the server's console.

#include <vector>

#include "servers/server_entry.hpp"
#include "text/text.hpp"

namespace upm::cli {

struct ReloadAttempt {
    bool sent = false;           // the command went out to the listener after the login
    bool answered = false;       // and the server answered it
    std::vector<Text> answer;    // the server's lines, when answered
    std::vector<Text> messages;  // for the user, in order: a warning, why it was not sent or answered
};

// Reads the server's RCON settings and sends the command when they enable RCON. The password
// goes to the listener alone, never into a message.
ReloadAttempt send_reload_command(const servers::ServerEntry& server, const Text& command);

}  // namespace upm::cli
