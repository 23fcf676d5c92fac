#pragma once
// A server's RCON settings, read from the framework's own settings file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "servers/server_entry.hpp"
#include "system/user_identity.hpp"
#include "text/text.hpp"

namespace upm::rcon {

inline constexpr std::string_view kRconSettingsFile = "Rocket.config.xml";
inline constexpr std::uint16_t kDefaultRconPort = 27115;
inline constexpr std::string_view kDefaultRconPassword = "changeme";
// The framework writes a few kilobytes; a file beyond this is not read at all.
inline constexpr std::size_t kRconSettingsReadLimit = 1024 * 1024;

enum class SettingsStatus {
    Enabled,           // RCON element with Enabled true, a usable port
    NoFile,            // Rocket/Rocket.config.xml is not there
    Unreadable,        // there, but cannot be read (a folder, no permission)
    TooLarge,          // over kRconSettingsReadLimit
    NotXml,            // not well-formed XML
    NoRocketSettings,  // the root element is not RocketSettings
    NoRconElement,     // RocketSettings has no RCON element
    NotEnabled,        // Enabled missing, "false", or anything the framework does not read as true
    BadPort,           // Port not a decimal number from 1 to 65535
};

struct RconSettings {
    SettingsStatus status = SettingsStatus::NoFile;
    std::uint16_t port = kDefaultRconPort;
    // UTF-8, exactly as the file gives it (entities decoded); only kept when Enabled. A secret:
    // it goes on the wire to the loopback listener and nowhere else, never into a message or output.
    std::string password;
    Text file;  // where the settings were looked for, as the user sees the path
    // Who owns the file that was read: the password is theirs, so a listener of theirs may have it.
    std::optional<system::UserId> owner;

    bool enabled() const { return status == SettingsStatus::Enabled; }
};

// Reads Rocket/Rocket.config.xml of the server folder: root RocketSettings, child RCON with the
// attributes Enabled, Port and Password; element and attribute names match whatever their case.
// Enabled counts only as the framework's XML reader takes it ("true" or "1", blanks around
// allowed); a missing Port is 27115, a missing Password "changeme". Never fails: what is wrong
// is the status.
RconSettings read_rcon_settings(const std::filesystem::path& server_folder);
// The same for a listed server, through the Rocket folder its discovery found (the server
// list reads every server's file, so no name is looked up twice).
RconSettings read_rcon_settings(const servers::ServerEntry& server);

// The same rules on a file's content (the part of read_rcon_settings after the read).
RconSettings rcon_settings_of(ByteView content);

}  // namespace upm::rcon
