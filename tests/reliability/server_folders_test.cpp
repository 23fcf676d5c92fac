// A Servers folder no one would make by hand: ten thousand servers, entries the user may not
// read, symlink loops, and plugin-manager "files" that are a FIFO or an endless device. Discovery
// and the server list fill and return; none of it makes them hang or fail.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "as_nobody.hpp"
#include "gui/server_list.hpp"
#include "servers/server_discovery.hpp"
#include "links.hpp"
#include "temp_dir.hpp"

namespace upm::servers {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr int kServers = 10000;
constexpr const char* kPluginFile = "Rocket/Rocket.Velmora.Plugins.xml";

std::string key_file(const std::string& key) {
    return "<PluginsManager><serverKey>" + key + "</serverKey></PluginsManager>";
}

std::string numbered(int i) { return "server-" + std::to_string(i); }

// The game directory: kServers plain servers (every hundredth with a key) and the hostile ones.
class HostileServers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "server_folders_test";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    void SetUp() override {
        const fs::path root = game_ / "Servers";
        for (int i = 0; i < kServers; ++i) {
            if (i % 100 == 0)
                game_.write(root / numbered(i) / kPluginFile, key_file("key-" + std::to_string(i)));
            else
                fs::create_directories(root / numbered(i));
        }
        // Loops: two links naming each other, a link naming itself, a link up to the root.
        upm::testing::create_symlink("loop-b", root / "loop-a");
        upm::testing::create_symlink("loop-a", root / "loop-b");
        upm::testing::create_symlink("self", root / "self");
        upm::testing::create_symlink(".", root / "up");
        // A server whose Rocket folder is a link back to the server itself.
        fs::create_directory(root / "rocket-loop");
        upm::testing::create_symlink(".", root / "rocket-loop" / "Rocket");
        // Plugin-manager "files" that never end or never answer.
        fs::create_directories(root / "fifo" / "Rocket");
        ASSERT_EQ(::mkfifo((root / "fifo" / kPluginFile).c_str(), 0644), 0);
        fs::create_directories(root / "endless" / "Rocket");
        upm::testing::create_symlink("/dev/zero", root / "endless" / kPluginFile);
        // Entries the user may not read: a server folder without permissions and a key file without.
        game_.write(root / "closed" / kPluginFile, key_file("hidden"));
        fs::permissions(root / "closed", fs::perms::none);
        game_.write(root / "closed-key" / kPluginFile, key_file("hidden"));
        fs::permissions(root / "closed-key" / kPluginFile, fs::perms::none);
        testing::hand_to_nobody(game_.path());
    }

    Text game_dir() const { return game_.path().native() + "/"; }

    // Folders listed: the numbered ones, "up" (a link to a folder) and the hostile servers;
    // the broken and looping links are not folders.
    static std::set<std::string> expected_names() {
        std::set<std::string> names{"up", "rocket-loop", "fifo", "endless", "closed", "closed-key"};
        for (int i = 0; i < kServers; ++i) names.insert(numbered(i));
        return names;
    }

    TempDir game_;
};

TEST_F(HostileServers, DiscoveryListsEveryFolderAndReadsWhatItMay) {
    const auto run = testing::run_as_nobody([&] {
        std::string out;
        for (const ServerEntry& entry : discover_servers(servers_root(game_dir()), game_folder(game_dir())))
            out += entry.name + "\t" + entry.key + "\n";
        return out;
    });
    ASSERT_TRUE(run) << "could not run as nobody";
    std::set<std::string> names;
    std::string line;
    int with_key = 0;
    for (std::size_t start = 0, end; (end = run->find('\n', start)) != std::string::npos; start = end + 1) {
        line = run->substr(start, end - start);
        const auto tab = line.find('\t');
        const std::string name = line.substr(0, tab), key = line.substr(tab + 1);
        names.insert(name);
        if (name.starts_with("server-")) {
            const int i = std::stoi(name.substr(7));
            EXPECT_EQ(key, i % 100 == 0 ? "key-" + std::to_string(i) : "") << name;
            with_key += !key.empty();
        } else {
            EXPECT_EQ(key, "") << name;  // unreadable, looping, FIFO or endless: no key
        }
    }
    EXPECT_EQ(names, expected_names());
    EXPECT_EQ(with_key, kServers / 100);
}

TEST_F(HostileServers, ServerListFillsOneRowPerFolder) {
    QTreeWidget list;
    list.setColumnCount(3);
    gui::refresh_server_list(list, game_dir());
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(expected_names().size()));
    std::set<std::string> names;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        names.insert(list.topLevelItem(row)->text(0).toStdString());
    EXPECT_EQ(names, expected_names());
}

}  // namespace
}  // namespace upm::servers
