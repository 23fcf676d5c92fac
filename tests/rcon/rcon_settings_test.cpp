/*
 * Checks how RCON settings are found and read, using real files in temporary folders. The first
 * test writes one file per case and compares status, port and password with what the framework
 * would make of it. The second builds whole game directories, lets server discovery find the
 * server and reads its settings through the discovered entry. It then reads them again from the
 * server folder alone, and both ways must agree. Names are matched regardless of letter case, so
 * expectations depend on whether the file system itself ignores case.
 */
#include "rcon/rcon_settings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "servers/server_discovery.hpp"
#include "text/file_tests.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::rcon {
namespace {

using testing::names_ignore_case;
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

// Wraps the attributes in a minimal valid file, so a case differs from a working one only in the
// attributes it names.
std::string file_with(std::string_view rcon_attributes) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RocketSettings>\n  <RCON " + std::string(rcon_attributes) +
           " />\n</RocketSettings>\n";
}

// A path as the settings name their file: the system's separators, code page 936.
Text shown(std::filesystem::path path) { return text::text_from_path(path.make_preferred()); }

// One file and what is read from it. Path and content together select the set-up: no path writes
// nothing, a path with content writes a file, and a path without content makes a folder of that
// name.
struct Case {
    const char* name;
    const char* path;                    // under the server folder; nullptr: no file at all
    std::optional<std::string> content;  // nullopt with a path: a folder stands there
    SettingsStatus status;
    // Left out by cases that are not enabled, where the port is not compared.
    std::uint16_t port = kDefaultRconPort;
    std::string password{};  // expected only when enabled
};

TEST(RconSettings, ReadFromTheServersSettingsFile) {
    // The comment's text alone is as long as the read limit, so the file exceeds it. Its beginning
    // holds a perfectly usable RCON element, which must not be accepted from a partly read file.
    const std::string huge = file_with("Enabled=\"true\"") + "<!--" + std::string(kRconSettingsReadLimit, 'x') + "-->";
    // Enabled counts as true for "true" and "1" with blanks trimmed, but not for "True". Ports run
    // from 1 to 65535, and 0, 65536, trailing text or an empty value give BadPort instead of the
    // default. An attribute that is absent takes its default; an empty password stays empty.
    // Entities declared in the file are not expanded: "&b;" stays three characters instead of
    // growing to 8 times 10.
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
        // A new folder for each case, so a file left by one case, perhaps in another letter case,
        // cannot be found by the next.
        TempDir server;
        if (c.path && c.content) server.write(c.path, *c.content);
        // A folder at the file's name exists but cannot be read as a file, which must give
        // Unreadable and not NoFile.
        if (c.path && !c.content) server.mkdir(c.path);
        const RconSettings settings = read_rcon_settings(server.path());
        EXPECT_EQ(settings.status, c.status);
        // The shortcut has to agree with the status for every case, not just for the enabled ones.
        EXPECT_EQ(settings.enabled(), c.status == SettingsStatus::Enabled);
        if (c.status == SettingsStatus::Enabled) {
            EXPECT_EQ(settings.port, c.port);
            EXPECT_EQ(settings.password, c.password);
        } else {
            EXPECT_EQ(settings.password, "");  // nothing of an unusable file is kept
        }
        // A file system that ignores case opens the exact name, and the file is named so.
        const char* named = c.path && !names_ignore_case(server.path()) ? c.path : "Rocket/Rocket.config.xml";
        // The file is named even when it does not exist, so that a message can say where it was
        // expected.
        const Text expected_file = shown(server / named);
        EXPECT_EQ(settings.file, expected_file);
    }
}

// The server list reads each listed server's settings through the Rocket folder its discovery
// found; whatever the letter case and links of the folder, it reads what a look-up from the
// server folder alone reads, and discovery still reads the key.
TEST(RconSettings, ListedServerReadsWhatTheServerFolderGives) {
    namespace fs = std::filesystem;
    // Port and password differ from the defaults 27115 and changeme, so finding them proves that
    // this file was read.
    const std::string enabled = file_with("Enabled=\"true\" Port=\"28001\" Password=\"pw\"");
    // The file discovery takes the server key from. It lies beside the settings in the Rocket
    // folder, and layouts without it expect an empty key.
    const std::string key_file = "<PluginsManager><serverKey>k</serverKey></PluginsManager>";
    // One arrangement of folders, files and links, with what discovery and the settings reader
    // must make of it.
    struct Layout {
        const char* name;
        // Fills the empty game directory. The server path is relative to that directory, so it can
        // be passed to write() and mkdir() directly.
        std::function<void(const TempDir& game, const fs::path& server)> make;
        const char* rocket;  // the Rocket folder discovery finds, under the server folder
        const char* file;    // the settings file read or looked for, under the server folder
        SettingsStatus status;
        bool key = true;
        // The layout needs two names that differ only in case (none where the file system
        // ignores case), or links followed on a path (not under Wine).
        bool two_spellings = false;
        bool links = false;
    };
    // The layouts vary three things: the letter case of the folder and of each file, links in
    // place of real folders or files, and parts that do not exist. An exact name always wins over
    // another spelling, even when the exact one leads nowhere.
    const Layout layouts[] = {
        {"both files at their exact names",
         [&](const TempDir& game, const fs::path& s) {
             game.write(s / "Rocket/Rocket.Velmora.Plugins.xml", key_file);
             game.write(s / "Rocket/Rocket.config.xml", enabled);
         },
         "Rocket", "Rocket/Rocket.config.xml", SettingsStatus::Enabled},
        {"no settings file yet",
         [&](const TempDir& game, const fs::path& s) { game.write(s / "Rocket/Rocket.Velmora.Plugins.xml", key_file); },
         "Rocket", "Rocket/Rocket.config.xml", SettingsStatus::NoFile},
        {"the settings file in another case beside the exact plugin-manager file",
         [&](const TempDir& game, const fs::path& s) {
             game.write(s / "Rocket/Rocket.Velmora.Plugins.xml", key_file);
             // The two files are looked up separately: an exact name for one must not make the
             // reader expect an exact name for the other.
             game.write(s / "Rocket/ROCKET.CONFIG.xml", enabled);
         },
         "Rocket", "Rocket/ROCKET.CONFIG.xml", SettingsStatus::Enabled},
        {"every name in another case",
         [&](const TempDir& game, const fs::path& s) {
             game.write(s / "rocket/rocket.velmora.plugins.XML", key_file);
             game.write(s / "rocket/rocket.config.XML", enabled);
         },
         "rocket", "rocket/rocket.config.XML", SettingsStatus::Enabled},
        {"the Rocket folder in another case without the plugin-manager file",
         [&](const TempDir& game, const fs::path& s) { game.write(s / "ROCKET/Rocket.config.xml", enabled); }, "ROCKET",
         "ROCKET/Rocket.config.xml", SettingsStatus::Enabled, false},
        {"two Rocket folders: the exact one is looked in",
         [&](const TempDir& game, const fs::path& s) {
             game.write(s / "Rocket/Rocket.Velmora.Plugins.xml", key_file);
             // The usable settings lie in the folder that is not chosen. NoFile shows that the
             // reader does not go on to the second folder after failing in the first.
             game.write(s / "rocket/Rocket.config.xml", enabled);
         },
         "Rocket", "Rocket/Rocket.config.xml", SettingsStatus::NoFile, true, true},
        {"a broken link at the exact name beside another case",
         [&](const TempDir& game, const fs::path& s) {
             game.write(s / "Rocket/Rocket.Velmora.Plugins.xml", key_file);
             game.write(s / "Rocket/rocket.config.xml", enabled);
             // The link itself occupies the exact name although its target does not exist. The
             // reader must stay with it and report NoFile, not fall back to the readable file in
             // the other spelling.
             upm::testing::create_symlink("nowhere.xml", game / s / "Rocket/Rocket.config.xml");
         },
         "Rocket", "Rocket/Rocket.config.xml", SettingsStatus::NoFile, true, true, true},
        {"a Rocket folder linked from elsewhere in the game directory",
         [&](const TempDir& game, const fs::path& s) {
             game.write("Shared/Rocket/Rocket.Velmora.Plugins.xml", key_file);
             game.write("Shared/Rocket/Rocket.config.xml", enabled);
             // Nothing is written below the server folder in this layout, so it has to be made
             // before a link can be placed in it.
             game.mkdir(s);
             // The target is relative to the folder holding the link: from Servers/A two steps up
             // lead to the game directory, and from there down to Shared/Rocket.
             upm::testing::create_symlink("../../Shared/Rocket", game / s / "Rocket");
         },
         "Rocket", "Rocket/Rocket.config.xml", SettingsStatus::Enabled, true, false, true},
        {"a linked Rocket folder in another case",
         [&](const TempDir& game, const fs::path& s) {
             game.write("Shared/Rocket/Rocket.Velmora.Plugins.xml", key_file);
             game.write("Shared/Rocket/rocket.CONFIG.xml", enabled);
             game.mkdir(s);
             // Combines both difficulties: the folder is found by a spelling that is not exact and
             // is a link, and the settings file behind it has yet another spelling.
             upm::testing::create_symlink("../../Shared/Rocket", game / s / "rocket");
         },
         "rocket", "rocket/rocket.CONFIG.xml", SettingsStatus::Enabled, true, false, true},
        {"no Rocket folder", [&](const TempDir& game, const fs::path& s) { game.mkdir(s); }, "Rocket",
         "Rocket/Rocket.config.xml", SettingsStatus::NoFile, false},
        {"a file where the Rocket folder belongs",
         [&](const TempDir& game, const fs::path& s) { game.write(s / "Rocket", enabled); }, "Rocket",
         "Rocket/Rocket.config.xml", SettingsStatus::NoFile, false},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir game;
        // Asked of the temporary folder itself, because this is a property of the file system the
        // files lie on, not just of the operating system.
        const bool ignore_case = names_ignore_case(game.path());
        if (layout.two_spellings && ignore_case) {
            std::printf("skipped where the file system ignores case (one name for both spellings): %s\n", layout.name);
            // Goes on to the next layout; skipping the whole test would lose those that can run
            // here.
            continue;
        }
        if (layout.links && testing::running_under_wine()) {
            std::printf("skipped under Wine (its CreateSymbolicLinkW reports success but makes no link): %s\n",
                        layout.name);
            continue;
        }
        const fs::path server = "Servers/A";
        // The directory must be complete before discovery runs, since the Rocket folder is
        // determined there and handed on in the entry.
        layout.make(game, server);
        // Where the file system ignores case, the exact names open whatever is there.
        const fs::path rocket = ignore_case ? "Rocket" : layout.rocket;
        // An expected name like ROCKET.CONFIG.xml turns into the exact one here, because the exact
        // name opens the file and is then the one reported.
        const fs::path file = ignore_case ? "Rocket/Rocket.config.xml" : layout.file;
        // Appending an empty path adds the trailing separator.
        const Text game_dir = text::text_from_path(game.path() / "");  // with the system's separator
        const auto entries = servers::discover_servers(servers::servers_root(game_dir), servers::game_folder(game_dir));
        // Every layout creates exactly one server folder. The check has to end the test on
        // failure, as front() needs an element.
        ASSERT_EQ(entries.size(), 1u);
        const servers::ServerEntry& entry = entries.front();
        // Holds for layouts without a Rocket folder as well, where the exact name is expected, and
        // a linked folder is given by the link's path and not by its target.
        EXPECT_EQ(entry.rocket_folder, game / server / rocket);
        EXPECT_EQ(entry.key, layout.key ? "k" : "");

        // This overload starts from the Rocket folder stored in the entry, whereas the call
        // further down is given nothing but the server folder.
        const RconSettings listed = read_rcon_settings(entry);
        EXPECT_EQ(listed.status, layout.status);
        EXPECT_EQ(listed.file, shown(game / server / file));
        // For other statuses there are no fixed values to expect, but the comparison below still
        // covers port and password.
        if (layout.status == SettingsStatus::Enabled) {
            EXPECT_EQ(listed.port, 28001);
            EXPECT_EQ(listed.password, "pw");
        }
        const RconSettings alone = read_rcon_settings(entry.folder);
        // All four fields are compared for each layout, so the two ways cannot drift apart even
        // where no usable settings exist.
        EXPECT_EQ(alone.status, listed.status);
        EXPECT_EQ(alone.file, listed.file);
        EXPECT_EQ(alone.port, listed.port);
        EXPECT_EQ(alone.password, listed.password);
    }
}

}  // namespace
}  // namespace upm::rcon
