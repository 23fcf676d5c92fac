#pragma once
// What the RCON part shows: which catalogue texts (text/messages.hpp) an outcome takes, composed
// with the settings file, the address or the answer, as code page 936 program texts. None of
// them holds the password.

#include "rcon/rcon_client.hpp"
#include "rcon/rcon_settings.hpp"
#include "text/text.hpp"
#include "text/user_interface.hpp"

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

// The icon of the box that shows rcon_report: information when the server answered, a warning
// when it answered to the default password or when nothing could be sent as things are set up
// (the settings, the password, the command), an error when the exchange itself failed.
MessageIcon rcon_report_icon(const RconResult& result);

// The server list's RCON column: the port when RCON is enabled, nothing otherwise.
Text rcon_port_column(const RconSettings& settings);

}  // namespace upm::rcon
