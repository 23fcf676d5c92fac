// The command line as whole processes: "servers" over 2,000 server folders against a bare
// program that lists the same folders and reads the same files (goal: within 1.5x), and
// "install PLUGIN --all-servers" over 40 servers against the stand-in service answering each
// request 20 ms late (goal: within 1.3x of ceil(40 / jobs) x 6 requests' latency), and
// "apply --like server-0 --all-servers --yes" over 40 targets that each lack the like-server's two
// plugins and hold one it lacks, 20 ms a request too (goal: within 1.3x of the like-server's list
// plus ceil(40 / jobs) x each target's 12 sequential requests: its list, two installs of four
// requests, one uninstall of two).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "stand_in_service.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace {

constexpr const char* kPluginFile =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<PluginsManager>\r\n  <appid>10001</appid>\r\n"
    "  <appkey>demo0appkey0secret</appkey>\r\n  <serverKey>KEY</serverKey>\r\n</PluginsManager>";

std::string plugin_file(const std::string& key) {
    std::string text = kPluginFile;
    text.replace(text.find("KEY"), 3, key);
    return text;
}

// Runs the program with standard input and output on /dev/null; its exit status.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A game directory of count servers, each with a key, and a settings file naming it.
struct Game {
    Game(int count, const std::string& service_host) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "server-" + std::to_string(i);
            dir.write("game/Servers/" + name + "/Rocket/Rocket.Velmora.Plugins.xml",
                      plugin_file("key" + std::to_string(i)));
        }
        // 账户信息 / 游戏目录 / 插件服务 in code page 936
        config = dir.write("Config.ini",
                           "[\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2]\r\nAPPID=10001\r\nAPPKEY=demo0appkey0secret\r\n"
                           "[\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc]\r\n\xc2\xb7\xbe\xb6=" +
                               (dir / "game/").string() +
                               "\r\n[\xb2\xe5\xbc\xfe\xb7\xfe\xce\xf1]\r\n\xb5\xd8\xd6\xb7=" + service_host + "\r\n")
                     .string();
    }
    upm::testing::TempDir dir;
    std::string config;
};

void BM_CliServers(benchmark::State& state) {
    static const Game game(2000, "127.0.0.1:1");
    for (auto _ : state)
        if (run({UPM_BENCH_CLI, "--config", game.config, "servers", "--show-keys"}) != 0) state.SkipWithError("failed");
}
BENCHMARK(BM_CliServers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareServerList(benchmark::State& state) {
    static const Game game(2000, "127.0.0.1:1");
    const std::string servers = (game.dir / "game/Servers").string();
    for (auto _ : state)
        if (run({UPM_BENCH_BARE_LIST, servers}) != 0) state.SkipWithError("failed");
}
BENCHMARK(BM_BareServerList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliInstallAllServers(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    upm::testing::StandInService service({"--latency", "0.02"});
    std::string servers = "{\"servers\":{";
    for (int i = 0; i < 40; ++i) servers += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":[]";
    service.set_data(servers + "}}");
    const Game game(40, "127.0.0.1:" + std::to_string(service.port()));
    for (auto _ : state) {
        if (run({UPM_BENCH_CLI, "--config", game.config, "install", "2", "--all-servers", "--jobs",
                 std::to_string(jobs)}) != 0)
            state.SkipWithError("an install failed");
    }
    state.counters["goal_s"] = 1.3 * std::ceil(40.0 / jobs) * 6 * 0.020;
    state.counters["latency_floor_s"] = std::ceil(40.0 / jobs) * 6 * 0.020;
}
BENCHMARK(BM_CliInstallAllServers)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CliApplyLikeAllServers(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    constexpr int kTargets = 40;
    upm::testing::StandInService service({"--latency", "0.02"});
    std::string servers = R"({"servers":{"key0":[{"id":"1"},{"id":"2"}])";
    for (int i = 1; i <= kTargets; ++i) servers += ",\"key" + std::to_string(i) + R"(":[{"id":"3"}])";
    servers += "}}";
    const Game game(kTargets + 1, "127.0.0.1:" + std::to_string(service.port()));
    for (auto _ : state) {
        state.PauseTiming();
        service.set_data(servers);
        state.ResumeTiming();
        if (run({UPM_BENCH_CLI, "--config", game.config, "apply", "--like", "server-0", "--all-servers", "--yes",
                 "--jobs", std::to_string(jobs)}) != 0)
            state.SkipWithError("a server failed");
    }
    const double floor = (2 + std::ceil(kTargets / static_cast<double>(jobs)) * 12) * 0.020;
    state.counters["goal_s"] = 1.3 * floor;
    state.counters["latency_floor_s"] = floor;
}
BENCHMARK(BM_CliApplyLikeAllServers)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
