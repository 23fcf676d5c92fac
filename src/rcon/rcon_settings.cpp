#include "rcon/rcon_settings.hpp"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>

#include "servers/fixed_names.hpp"
#include "text/ascii_case.hpp"
#include "text/file_read.hpp"
#include "text/file_tests.hpp"

namespace upm::rcon {
namespace {

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name) {
    for (const auto& child : parent.children())
        if (child.type() == pugi::node_element && text::equals_ignoring_ascii_case(child.name(), name)) return child;
    return {};
}

pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view name) {
    for (const auto& attribute : node.attributes())
        if (text::equals_ignoring_ascii_case(attribute.name(), name)) return attribute;
    return {};
}

// XML white space around a value, as the framework's XML reader ignores it for booleans and numbers.
std::string_view trim_xml_space(std::string_view value) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = value.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return value.substr(first, value.find_last_not_of(kSpace) - first + 1);
}

bool port_of(std::string_view value, std::uint16_t& port) {
    value = trim_xml_space(value);
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < 1 || number > 65535) return false;
    port = static_cast<std::uint16_t>(number);
    return true;
}

}  // namespace

RconSettings rcon_settings_of(ByteView content) {
    RconSettings settings;
    pugi::xml_document document;
    // The default parse: entities of a document type are never expanded, so a hostile file
    // cannot grow in memory beyond its own size.
    const auto parsed = document.load_buffer(content.data(), content.size());
    if (!parsed) {
        settings.status = SettingsStatus::NotXml;
        return settings;
    }
    const auto root = document.document_element();
    if (!text::equals_ignoring_ascii_case(root.name(), "RocketSettings")) {
        settings.status = SettingsStatus::NoRocketSettings;
        return settings;
    }
    const auto rcon = child_named(root, "RCON");
    if (!rcon) {
        settings.status = SettingsStatus::NoRconElement;
        return settings;
    }
    // The framework's reader takes only these two spellings as true (and fails on anything but
    // "false" and "0" otherwise), so "True" does not enable the listener there either.
    const auto enabled = trim_xml_space(attribute_named(rcon, "Enabled").value());
    if (const auto port = attribute_named(rcon, "Port"); port && !port_of(port.value(), settings.port)) {
        settings.status = SettingsStatus::BadPort;
        return settings;
    }
    if (enabled != "true" && enabled != "1") {
        settings.status = SettingsStatus::NotEnabled;
        return settings;
    }
    const auto password = attribute_named(rcon, "Password");
    settings.password = password ? std::string(password.value()) : std::string(kDefaultRconPassword);
    settings.status = SettingsStatus::Enabled;
    return settings;
}

namespace {

RconSettings read_in(const std::filesystem::path& server_folder, const std::filesystem::path& rocket_folder) {
    // The exact names first, in one open: the server list reads this file for every server.
    // Other spellings are looked for only when that finds nothing.
    const auto exact = server_folder / servers::kRocketFolder / kRconSettingsFile;
    auto file = exact;
    bool missing = false;
    auto content = text::read_file_start(file, kRconSettingsReadLimit, &missing);
    if (!content && missing) {
        file = servers::find_in_rocket_folder(server_folder, rocket_folder, kRconSettingsFile);
        if (file.native() != exact.native()) content = text::read_file_start(file, kRconSettingsReadLimit, &missing);
    }
    RconSettings settings;
    if (!content) {
        settings.status = missing ? SettingsStatus::NoFile : SettingsStatus::Unreadable;
    } else if (content->cut) {
        settings.status = SettingsStatus::TooLarge;
    } else {
        settings = rcon_settings_of(ByteView(content->bytes));
        settings.owner = system::owner_of(file);
    }
    settings.file = text::text_from_path(file);
    return settings;
}

}  // namespace

RconSettings read_rcon_settings(const std::filesystem::path& server_folder) { return read_in(server_folder, {}); }

RconSettings read_rcon_settings(const servers::ServerEntry& server) {
    return read_in(server.folder, server.rocket_folder);
}

}  // namespace upm::rcon
