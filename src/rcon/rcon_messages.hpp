#pragma once
// Every text the RCON part shows, in one place, as code page 936 program texts. None of them
// holds the password.

#include "rcon/rcon_client.hpp"
#include "rcon/rcon_settings.hpp"
#include "text/text.hpp"

namespace upm::rcon {

// What happened and what to do, one paragraph per outcome; names the settings file and the port
// where they matter. For Sent: that the command went out (the answer is not included).
Text rcon_outcome_message(const RconResult& result);

// Why a server's settings do (or do not) allow reloading over RCON, with how to enable it.
Text rcon_settings_message(const RconSettings& settings);

// The warning for a password still at the default "changeme".
Text rcon_default_password_warning(const RconResult& result);

// Everything to show at once, lines separated by LF: the warning when it applies, the outcome
// message, and for Sent the server's answer (noting when it was cut).
Text rcon_report(const RconResult& result);

}  // namespace upm::rcon
