#include "rcon/rcon_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace upm::rcon {
namespace {

using testing::TempDir;

// What the framework writes on its first start, with the newer connection limits.
constexpr std::string_view kFrameworkFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<RocketSettings xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
    "  <RCON Enabled=\"true\" Port=\"27115\" Password=\"s3cret\" EnableMaxGlobalConnections=\"true\" "
    "MaxGlobalConnections=\"10\" EnableMaxLocalConnections=\"true\" MaxLocalConnections=\"3\" />\r\n"
    "  <AutomaticShutdown Enabled=\"false\" Interval=\"86400\" />\r\n"
    "  <WebConfigurations Enabled=\"false\" Url=\"\" />\r\n"
    "  <WebPermissions Enabled=\"false\" Url=\"\" Interval=\"180\" />\r\n"
    "  <LanguageCode>en</LanguageCode>\r\n"
    "  <MaxFrames>60</MaxFrames>\r\n"
    "</RocketSettings>";

std::string file_with(std::string_view rcon_attributes) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RocketSettings>\n  <RCON " + std::string(rcon_attributes) +
           " />\n</RocketSettings>\n";
}

struct Case {
    const char* name;
    const char* path;                    // under the server folder; nullptr: no file at all
    std::optional<std::string> content;  // nullopt with a path: a folder stands there
    SettingsStatus status;
    std::uint16_t port = kDefaultRconPort;
    std::string password{};  // expected only when enabled
};

TEST(RconSettings, ReadFromTheServersSettingsFile) {
    const std::string huge = file_with("Enabled=\"true\"") + "<!--" + std::string(kRconSettingsReadLimit, 'x') + "-->";
    const Case cases[] = {
        {"the framework's own file", "Rocket/Rocket.config.xml", std::string(kFrameworkFile), SettingsStatus::Enabled,
         27115, "s3cret"},
        {"no settings file", nullptr, std::nullopt, SettingsStatus::NoFile},
        {"names in other cases", "rocket/ROCKET.CONFIG.XML", std::string(kFrameworkFile), SettingsStatus::Enabled,
         27115, "s3cret"},
        {"elements and attributes in other cases", "Rocket/Rocket.config.xml",
         "<rocketsettings><rcon ENABLED=\"true\" port=\"28000\" PassWord=\"pw\"/></rocketsettings>",
         SettingsStatus::Enabled, 28000, "pw"},
        {"a folder where the file belongs", "Rocket/Rocket.config.xml", std::nullopt, SettingsStatus::Unreadable},
        {"over the read limit", "Rocket/Rocket.config.xml", huge, SettingsStatus::TooLarge},
        {"empty file", "Rocket/Rocket.config.xml", "", SettingsStatus::NotXml},
        {"plain text", "Rocket/Rocket.config.xml", "RCON Enabled=true Port=27115", SettingsStatus::NotXml},
        {"cut off", "Rocket/Rocket.config.xml", "<RocketSettings><RCON Enabled=\"true\"", SettingsStatus::NotXml},
        {"binary", "Rocket/Rocket.config.xml", std::string("\x00\xff\xfe<\x01", 5), SettingsStatus::NotXml},
        {"another root element", "Rocket/Rocket.config.xml", "<Settings><RCON Enabled=\"true\"/></Settings>",
         SettingsStatus::NoRocketSettings},
        {"RCON outside RocketSettings", "Rocket/Rocket.config.xml",
         "<RocketSettings><Other><RCON Enabled=\"true\"/></Other></RocketSettings>", SettingsStatus::NoRconElement},
        {"no RCON element", "Rocket/Rocket.config.xml", "<RocketSettings><MaxFrames>60</MaxFrames></RocketSettings>",
         SettingsStatus::NoRconElement},
        {"disabled", "Rocket/Rocket.config.xml", file_with("Enabled=\"false\" Port=\"27115\" Password=\"pw\""),
         SettingsStatus::NotEnabled},
        {"Enabled missing", "Rocket/Rocket.config.xml", file_with("Port=\"27115\" Password=\"pw\""),
         SettingsStatus::NotEnabled},
        {"True is not the framework's true", "Rocket/Rocket.config.xml", file_with("Enabled=\"True\""),
         SettingsStatus::NotEnabled},
        {"Enabled 1 with blanks around", "Rocket/Rocket.config.xml", file_with("Enabled=\" 1 \" Password=\"pw\""),
         SettingsStatus::Enabled, 27115, "pw"},
        {"defaults for port and password", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\""),
         SettingsStatus::Enabled, 27115, "changeme"},
        {"highest port, blanks around", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\" 65535 \""),
         SettingsStatus::Enabled, 65535, "changeme"},
        {"port 0", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\"0\""), SettingsStatus::BadPort},
        {"port above 65535", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\"65536\""),
         SettingsStatus::BadPort},
        {"port far beyond any integer", "Rocket/Rocket.config.xml",
         file_with("Enabled=\"true\" Port=\"99999999999999999999999\""), SettingsStatus::BadPort},
        {"negative port", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\"-1\""),
         SettingsStatus::BadPort},
        {"text for the port", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\"rcon\""),
         SettingsStatus::BadPort},
        {"digits then text", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\"27115a\""),
         SettingsStatus::BadPort},
        {"empty port", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Port=\"\""), SettingsStatus::BadPort},
        {"password with references and Chinese", "Rocket/Rocket.config.xml",
         file_with("Enabled=\"true\" Password=\"a&amp;b&lt;\xE5\xAF\x86\xE7\xA0\x81\""), SettingsStatus::Enabled, 27115,
         "a&b<\xE5\xAF\x86\xE7\xA0\x81"},
        {"empty password stays empty", "Rocket/Rocket.config.xml", file_with("Enabled=\"true\" Password=\"\""),
         SettingsStatus::Enabled, 27115, ""},
        {"byte order mark", "Rocket/Rocket.config.xml", "\xEF\xBB\xBF" + file_with("Enabled=\"true\" Port=\"1\""),
         SettingsStatus::Enabled, 1, "changeme"},
        {"entities of a document type stay unexpanded", "Rocket/Rocket.config.xml",
         "<!DOCTYPE RocketSettings [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<RocketSettings><RCON Enabled=\"true\" Password=\"&b;\"/></RocketSettings>",
         SettingsStatus::Enabled, 27115, "&b;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir server;
        if (c.path && c.content) server.write(c.path, *c.content);
        if (c.path && !c.content) server.mkdir(c.path);
        const RconSettings settings = read_rcon_settings(server.path());
        EXPECT_EQ(settings.status, c.status);
        EXPECT_EQ(settings.enabled(), c.status == SettingsStatus::Enabled);
        if (c.status == SettingsStatus::Enabled) {
            EXPECT_EQ(settings.port, c.port);
            EXPECT_EQ(settings.password, c.password);
        } else {
            EXPECT_EQ(settings.password, "");  // nothing of an unusable file is kept
        }
        const std::string expected_file = (server / (c.path ? c.path : "Rocket/Rocket.config.xml")).string();
        EXPECT_EQ(settings.file, expected_file);
    }
}

}  // namespace
}  // namespace upm::rcon
