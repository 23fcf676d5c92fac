// Discovery over what only POSIX has: a folder closed to the user by its mode, and a FIFO where a
// file belongs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "as_nobody.hpp"
#include "servers/server_discovery.hpp"
#include "temp_dir.hpp"

namespace upm::servers {
namespace {

using testing::TempDir;

// Just the element the discovery reads; the two account elements are left out.
std::string key_file(std::string_view key) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <serverKey>" + std::string(key) +
           "</serverKey>\r\n</PluginsManager>";
}

TEST(DiscoverServers, UnreadableRootGivesEmptyListAndUnreadableServerAnEmptyKey) {
    TempDir game;
    game.write("Locked/Servers/A/Rocket/Rocket.Velmora.Plugins.xml", key_file("a"));
    game.write("Open/Servers/B/Rocket/Rocket.Velmora.Plugins.xml", key_file("b"));
    // Native bytes serve as text here without conversion; the slash at the end matters because
    // "Servers" is appended directly.
    const Text locked = game.path().native() + "/Locked/";
    const Text open = game.path().native() + "/Open/";
    ::chmod((game / "Locked/Servers").c_str(), 0);
    ::chmod((game / "Open/Servers/B/Rocket/Rocket.Velmora.Plugins.xml").c_str(), 0);
    ::chmod(game.path().c_str(), 0755);

    // Run as an ordinary user, since root could open both entries in spite of mode 0.
    const auto seen = testing::run_unprivileged(game.path(), [&] {
        std::string out;
        for (const auto& e : discover_servers(servers_root(locked), game_folder(locked)))
            out += e.name + "=" + e.key + ";";
        out += "|";
        for (const auto& e : discover_servers(servers_root(open), game_folder(open))) out += e.name + "=" + e.key + ";";
        return out;
    });
    ASSERT_TRUE(seen.has_value()) << "could not run as an unprivileged user";
    // Nothing stands before the bar, as the locked Servers folder cannot be listed. After it, B is
    // still listed although its file cannot be opened, with an empty key.
    EXPECT_EQ(*seen, "|B=;");
}

TEST(ReadServerKeyFile, FifoGivesEmptyKeyWithoutWaiting) {
    TempDir game;
    game.mkdir("Fifo/Rocket");
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a plain
    // open would hang the test.
    ASSERT_EQ(::mkfifo((game / "Fifo/Rocket/Rocket.Velmora.Plugins.xml").c_str(), 0644), 0);
    EXPECT_EQ(read_server_key(game / "Fifo", game.path()), "");
}

}  // namespace
}  // namespace upm::servers
