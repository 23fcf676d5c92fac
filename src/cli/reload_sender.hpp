#pragma once
// Where the reload command goes to a running server. Sending it over the framework's RCON
// listener plugs in here, in send_reload_command alone; until then no server has a connection
// and the command is reported as not sent, for the user to paste into the server's console.

#include <optional>

#include "servers/server_entry.hpp"
#include "text/text.hpp"

namespace upm::cli {

struct ReloadAttempt {
    bool sent = false;
    Text answer;                       // what the server said back, when sent
    std::optional<Text> not_sent_why;  // the message when not sent
};

ReloadAttempt send_reload_command(const servers::ServerEntry& server, const Text& command);

}  // namespace upm::cli
