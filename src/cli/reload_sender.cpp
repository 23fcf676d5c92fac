#include "cli/reload_sender.hpp"

#include "text/messages.hpp"

namespace upm::cli {

ReloadAttempt send_reload_command(const servers::ServerEntry&, const Text&) {
    return {false, {}, text::message(messages::cli_no_rcon)};
}

}  // namespace upm::cli
