// A game directory of 2,000 servers, each with its plugin-manager file: the real list refresh
// against the least any refresh must do (list the folders, read each file whole).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "servers/server_discovery.hpp"

#ifdef UPM_BENCH_GUI
#include <QApplication>
#include <QTreeWidget>

#include "gui/server_list.hpp"
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kServers = 2000;

class GameDirectory {
public:
    GameDirectory() {
        std::string pattern = (fs::temp_directory_path() / "upm-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (int i = 0; i < kServers; ++i) {
            const fs::path rocket = root_ / "Servers" / ("Server" + std::to_string(i)) / "Rocket";
            fs::create_directories(rocket);
            std::ofstream(rocket / "Rocket.Velmora.Plugins.xml", std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>10001</appid>\r\n"
                   "  <appkey>abcdefabcdef</appkey>\r\n  <serverKey>key-"
                << i << "</serverKey>\r\n</PluginsManager>";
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

const GameDirectory& game() {
    static const GameDirectory directory;
    return directory;
}

void BM_BareListAndRead(benchmark::State& state) {
    const fs::path servers = game().root() / "Servers";
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(servers)) {
            if (!entry.is_directory()) continue;
            std::ifstream in(entry.path() / "Rocket" / "Rocket.Velmora.Plugins.xml", std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            bytes += content.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareListAndRead)->Unit(benchmark::kMillisecond);

void BM_DiscoverServers(benchmark::State& state) {
    const auto root = upm::servers::servers_root(game().text());
    const auto folder = upm::servers::game_folder(game().text());
    for (auto _ : state) benchmark::DoNotOptimize(upm::servers::discover_servers(root, folder));
}
BENCHMARK(BM_DiscoverServers)->Unit(benchmark::kMillisecond);

#ifdef UPM_BENCH_GUI
void BM_RefreshServerList(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_servers";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    QTreeWidget list;
    list.setColumnCount(3);
    list.resize(900, 200);
    list.show();
    for (auto _ : state) {
        upm::gui::refresh_server_list(list, game().text());
        QApplication::processEvents();  // the one relayout and paint the refresh leaves behind
    }
    state.counters["rows"] = list.topLevelItemCount();
}
BENCHMARK(BM_RefreshServerList)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
