// A game directory of 2,000 servers, each with its plugin-manager file and the framework's own
// settings file (RCON on for every other server), and one whose servers lack the settings file
// (new servers, until the framework first starts): the real list refresh against the least any
// refresh must do (list the folders, open both files of each and read what is there whole).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "servers/plugin_manager_file.hpp"
#include "servers/server_discovery.hpp"
#include "text/atomic_file.hpp"

#ifdef UPM_BENCH_GUI
#include <QApplication>
#include <QTreeWidget>

#include "gui/server_list.hpp"
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kServers = 2000;

enum class Settings { with_file, without_file };

class GameDirectory {
public:
    explicit GameDirectory(Settings settings) {
        std::string pattern = (fs::temp_directory_path() / "upm-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (int i = 0; i < kServers; ++i) {
            const fs::path rocket = root_ / "Servers" / ("Server" + std::to_string(i)) / "Rocket";
            fs::create_directories(rocket);
            std::ofstream(rocket / "Rocket.Velmora.Plugins.xml", std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>10001</appid>\r\n"
                   "  <appkey>abcdefabcdef</appkey>\r\n  <serverKey>key-"
                << i << "</serverKey>\r\n</PluginsManager>";
            if (settings == Settings::without_file) continue;
            // As the framework writes it at a server's first start.
            std::ofstream(rocket / "Rocket.config.xml", std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RocketSettings "
                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n  <RCON Enabled=\""
                << (i % 2 ? "true" : "false") << "\" Port=\"" << 27115 + i
                << "\" Password=\"changeme\" EnableMaxGlobalConnections=\"true\" MaxGlobalConnections=\"10\" "
                   "EnableMaxLocalConnections=\"true\" MaxLocalConnections=\"3\" />\r\n"
                   "  <AutomaticShutdown Enabled=\"false\" Interval=\"86400\" />\r\n"
                   "  <WebConfigurations Enabled=\"false\" Url=\"\" />\r\n"
                   "  <WebPermissions Enabled=\"false\" Url=\"\" Interval=\"30\" />\r\n"
                   "  <LanguageCode>en</LanguageCode>\r\n  <MaxFrames>60</MaxFrames>\r\n</RocketSettings>";
        }
    }
    ~GameDirectory() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string text() const { return root_.native() + "/"; }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

const GameDirectory& game(Settings settings) {
    static const GameDirectory with_file(Settings::with_file);
    static const GameDirectory without_file(Settings::without_file);
    return settings == Settings::with_file ? with_file : without_file;
}

// With look_up, a settings file missing at its exact name is looked for in a listing of the
// Rocket folder, as finding it whatever its letter case needs.
void bare_list_and_read(benchmark::State& state, Settings settings, bool look_up) {
    const fs::path servers = game(settings).root() / "Servers";
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(servers)) {
            if (!entry.is_directory()) continue;
            for (const char* name : {"Rocket.Velmora.Plugins.xml", "Rocket.config.xml"}) {
                std::ifstream in(entry.path() / "Rocket" / name, std::ios::binary);
                if (!in && look_up)
                    for (const auto& listed : fs::directory_iterator(entry.path() / "Rocket"))
                        bytes += listed.path().native().size();
                const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                bytes += content.size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_BareListAndRead(benchmark::State& state, Settings settings) { bare_list_and_read(state, settings, false); }
BENCHMARK_CAPTURE(BM_BareListAndRead, settings, Settings::with_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareListAndRead, no_settings, Settings::without_file)->Unit(benchmark::kMillisecond);

void BM_BareListAndLookUp(benchmark::State& state, Settings settings) { bare_list_and_read(state, settings, true); }
BENCHMARK_CAPTURE(BM_BareListAndLookUp, no_settings, Settings::without_file)->Unit(benchmark::kMillisecond);

void BM_DiscoverServers(benchmark::State& state, Settings settings) {
    const auto root = upm::servers::servers_root(game(settings).text());
    const auto folder = upm::servers::game_folder(game(settings).text());
    for (auto _ : state) benchmark::DoNotOptimize(upm::servers::discover_servers(root, folder));
}
BENCHMARK_CAPTURE(BM_DiscoverServers, settings, Settings::with_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DiscoverServers, no_settings, Settings::without_file)->Unit(benchmark::kMillisecond);

// A key save, with its checks (the folder opened from the game directory with no link followed,
// who may read the file afterwards), against the same atomic replace of the same file alone.
void BM_SaveServerKey(benchmark::State& state) {
    const auto& directory = game(Settings::with_file);
    const fs::path file = directory.root() / "Servers/Server0/Rocket/Rocket.Velmora.Plugins.xml";
    for (auto _ : state)
        benchmark::DoNotOptimize(upm::servers::save_server_key(file, directory.root(), "10001", "abcdef", "key-0"));
}
BENCHMARK(BM_SaveServerKey)->Unit(benchmark::kMicrosecond);

void BM_BareAtomicReplace(benchmark::State& state) {
    const auto& directory = game(Settings::with_file);
    const fs::path file = directory.root() / "Servers/Server1/Rocket/Rocket.Velmora.Plugins.xml";
    const std::string bytes = upm::servers::fill_plugin_manager_file("10001", "abcdef", "key-1");
    for (auto _ : state) benchmark::DoNotOptimize(upm::text::write_file_atomically(file, bytes));
}
BENCHMARK(BM_BareAtomicReplace)->Unit(benchmark::kMicrosecond);

#ifdef UPM_BENCH_GUI
void BM_RefreshServerList(benchmark::State& state, Settings settings) {
    static int argc = 1;
    static char name[] = "bench_servers";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Left alive on purpose: torn down among the static destructors, Qt crashed the program at exit.
    if (!QApplication::instance()) new QApplication(argc, argv);
    QTreeWidget list;
    list.setColumnCount(4);
    list.resize(900, 200);
    list.show();
    for (auto _ : state) {
        upm::gui::refresh_server_list(list, game(settings).text());
        QApplication::processEvents();  // the one relayout and paint the refresh leaves behind
    }
    state.counters["rows"] = list.topLevelItemCount();
}
BENCHMARK_CAPTURE(BM_RefreshServerList, settings, Settings::with_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefreshServerList, no_settings, Settings::without_file)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
