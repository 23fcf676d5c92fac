// Whole-process start-up: from spawning the program to its main window being mapped on the
// display (the first moment it can take input), against a bare Qt Widgets window of the same
// size, plus the resident memory of each at that moment. One private Xvfb display and the
// stand-in service on loopback serve every run; the program starts with the demo's settings
// (account, game directory), so its start-up makes its four service calls. Those four calls
// are also timed alone, from this process, as the part of the program's start-up that waits on
// the stand-in service.

// clang-format off
// Before Xlib, whose macros (None, Status) would rename their declarations.
#include "service/account.hpp"
#include "http/http_fetch.hpp"
#include "service/service_calls.hpp"
#include "service/service_settings.hpp"
#include "text/user_interface.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = entry.starts_with("DISPLAY=") || entry.starts_with("XDG_CONFIG_HOME=") ||
                              entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("WAYLAND_DISPLAY=");
        if (!replaced) env_text.push_back(entry);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string read_line_of(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!read) throw std::runtime_error("no output from " + command);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// One Xvfb display, the stand-in service and a demo program folder for the whole run.
class Bench {
public:
    Bench() {
        folder_ = fs::temp_directory_path() / ("upm-bench-startup-" + std::to_string(getpid()));
        fs::create_directories(folder_);
        start_display();
        start_service();
        const std::string source = UPM_BENCH_SOURCE_DIR;
        program_ = read_line_of("python3 '" + source + "/tools/make_demo.py' '" + folder_.string() + "' '" +
                                UPM_BENCH_PROGRAM + "' 127.0.0.1:" + port_);
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) throw std::runtime_error("cannot open " + display_name_);
        // A window gone between its map and a read of it is no reason to stop.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        // One untimed start of each first, so that no timed one reads the program, its libraries
        // or the font caches from disk.
        start(UPM_BENCH_BARE_WINDOW, "bare window");
        start(program_, "Unturned插件管理软件");
    }
    ~Bench() {
        if (display_) XCloseDisplay(display_);
        stop(service_);
        stop(xvfb_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const std::string& program() const { return program_; }
    const std::string& port() const { return port_; }

    struct Start {
        double seconds;  // to the window's map
        long rss_kib;
        double painted_seconds = 0;  // the main window only: its path row drawn
        double ready_seconds = 0;    // the main window only: the waiting note gone again
    };

    // Spawns the program and waits for a top-level window with this title to be mapped; for the
    // main window also for its first paint and for the end of its creation sequence, read from
    // the screen: the program prints nothing and has no switch for it.
    Start start(const std::string& executable, const std::string& title, bool watch_screen = false) {
        drain();
        const auto begun = Clock::now();
        const pid_t pid =
            spawn({executable}, {"DISPLAY=" + display_name_, "XDG_CONFIG_HOME=" + (folder_ / "xdg").string()});
        const Window window = wait_for_map(title, begun);
        Start start{std::chrono::duration<double>(Clock::now() - begun).count(), 0};
        if (watch_screen) {
            // "游戏路径：" beside the path field, and the note that says what the window waits for.
            wait_for_screen(window, begun, [&] { return !uniform(window, {10, 284, 56, 20}); });
            start.painted_seconds = std::chrono::duration<double>(Clock::now() - begun).count();
            wait_for_screen(window, begun, [&] { return uniform(window, {536, 284, 374, 24}); });
            start.ready_seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        }
        start.rss_kib = resident_kib(pid);
        stop(pid);
        return start;
    }

private:
    void start_display() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        xvfb_ = spawn(
            {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            {});
        close(fds[1]);
        char number[32] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got <= 0) throw std::runtime_error("Xvfb did not start");
        display_name_ = ":";
        display_name_.append(number, std::strcspn(number, "\n"));
    }

    void start_service() {
        const fs::path port_file = folder_ / "service.port";
        // UPM_BENCH_LATENCY (seconds) makes the stand-in service a distant one.
        const char* latency = std::getenv("UPM_BENCH_LATENCY");
        service_ = spawn({"/usr/bin/env", "python3", std::string(UPM_BENCH_SOURCE_DIR) + "/tools/plugin_service.py",
                          "--port", "0", "--port-file", port_file.string(), "--latency", latency ? latency : "0"},
                         {});
        for (int i = 0; i < 200 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(port_file);
        if (!std::getline(in, port_)) throw std::runtime_error("the stand-in service did not start");
    }

    void drain() {
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    struct Area {
        int x, y, width, height;
    };

    // True when every pixel of the area has one colour (nothing drawn there but a background).
    bool uniform(Window window, Area area) {
        XImage* image = XGetImage(display_, window, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (!image) return true;
        const unsigned long first = XGetPixel(image, 0, 0);
        bool same = true;
        for (int y = 0; same && y < area.height; ++y)
            for (int x = 0; same && x < area.width; ++x) same = XGetPixel(image, x, y) == first;
        XDestroyImage(image);
        return same;
    }

    template <typename Condition>
    void wait_for_screen(Window, Clock::time_point begun, Condition condition) {
        while (!condition()) {
            if (Clock::now() - begun > std::chrono::seconds(90)) throw std::runtime_error("the screen never changed");
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    Window wait_for_map(const std::string& title, Clock::time_point begun) {
        while (Clock::now() - begun < std::chrono::seconds(30)) {
            if (!XPending(display_)) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != MapNotify) continue;
            if (window_title(event.xmap.window) == title) return event.xmap.window;
        }
        throw std::runtime_error("no window \"" + title + "\" was mapped");
    }

    // Qt names its windows in _NET_WM_NAME as UTF-8 (WM_NAME holds compound text).
    std::string window_title(Window window) {
        const Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display_, window, name_atom, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                               &data) == Success &&
            data) {
            if (type == utf8 && format == 8) title.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return title;
    }

    fs::path folder_;
    std::string display_name_, port_, program_;
    pid_t xvfb_ = 0, service_ = 0;
    Display* display_ = nullptr;
};

Bench& bench() {
    static Bench instance;
    return instance;
}

const std::string kMainWindowTitle = "Unturned插件管理软件";

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void run_starts(benchmark::State& state, const std::string& executable, const std::string& title) {
    long rss_total = 0;
    long runs = 0;
    for (auto _ : state) {
        const Bench::Start start = bench().start(executable, title);
        state.SetIterationTime(start.seconds);
        rss_total += start.rss_kib;
        ++runs;
    }
    state.counters["VmRSS_KiB"] = runs ? static_cast<double>(rss_total) / static_cast<double>(runs) : 0.0;
}

// Both programs started in turns, so a change of load on the machine falls on both alike; the
// counters are medians over the iterations and the ratios the goals are stated in.
void BM_program_and_bare_in_turns(benchmark::State& state) {
    std::vector<double> bare_ms, program_ms, painted_ms, ready_ms, bare_kib, program_kib;
    for (auto _ : state) {
        const Bench::Start bare = bench().start(UPM_BENCH_BARE_WINDOW, "bare window");
        const Bench::Start program = bench().start(bench().program(), kMainWindowTitle, true);
        state.SetIterationTime(program.seconds);
        bare_ms.push_back(bare.seconds * 1000.0);
        program_ms.push_back(program.seconds * 1000.0);
        painted_ms.push_back(program.painted_seconds * 1000.0);
        ready_ms.push_back(program.ready_seconds * 1000.0);
        bare_kib.push_back(static_cast<double>(bare.rss_kib));
        program_kib.push_back(static_cast<double>(program.rss_kib));
    }
    const double bare_time = median(bare_ms), program_time = median(program_ms);
    const double bare_rss = median(bare_kib), program_rss = median(program_kib);
    state.counters["bare_ms"] = bare_time;
    state.counters["program_ms"] = program_time;
    state.counters["time_ratio"] = bare_time > 0 ? program_time / bare_time : 0.0;
    // First paint against the bare window's map (goal 1.3x), and input-ready against the bare
    // window plus two round trips of the stand-in's latency, plus 20% (goal 1.0 or less).
    const double painted = median(painted_ms), ready = median(ready_ms);
    const char* latency = std::getenv("UPM_BENCH_LATENCY");
    const double latency_ms = latency ? std::strtod(latency, nullptr) * 1000.0 : 0.0;
    state.counters["painted_ms"] = painted;
    state.counters["paint_ratio"] = bare_time > 0 ? painted / bare_time : 0.0;
    state.counters["ready_ms"] = ready;
    state.counters["ready_goal_ms"] = (bare_time + 2 * latency_ms) * 1.2;
    state.counters["ready_ratio"] = ready / ((bare_time + 2 * latency_ms) * 1.2);
    state.counters["bare_KiB"] = bare_rss;
    state.counters["program_KiB"] = program_rss;
    state.counters["memory_ratio"] = bare_rss > 0 ? program_rss / bare_rss : 0.0;
}

void BM_program_to_mapped_main_window(benchmark::State& state) {
    run_starts(state, bench().program(), kMainWindowTitle);
}

void BM_bare_qt_window_to_mapped(benchmark::State& state) { run_starts(state, UPM_BENCH_BARE_WINDOW, "bare window"); }

class QuietUi : public upm::UserInterface {
public:
    using upm::UserInterface::show_message;
    void show_message(const upm::Text&, upm::MessageIcon, const upm::Reason&) override { ++messages; }
    void process_events() override {}
    int messages = 0;
};

// The program's start-up calls as it makes them (/sort, /getEPlugin, /sort, /getVipInfo, each on
// a new connection), with the demo's account and the default signing settings.
void BM_four_start_up_service_calls(benchmark::State& state) {
    const upm::service::Account account{"10001", "demo0appkey0secret"};
    upm::service::ServiceSettings settings;
    settings.base_url = "http://127.0.0.1:" + bench().port() + "/apply";
    settings.signing_key = "408197";
    settings.arrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";
    QuietUi ui;
    upm::http::prepare_http_client();
    for (auto _ : state) {
        std::vector<upm::service::PluginEntry> plugins;
        upm::service::fetch_plugin_catalogue({account, settings, ui}, plugins);
        upm::service::MembershipInfo membership;
        upm::service::fetch_membership({account, settings, ui}, membership);
        if (plugins.empty() || membership.end_time.empty() || ui.messages != 0) {
            state.SkipWithError("the stand-in service did not answer the demo account");
            break;
        }
        benchmark::DoNotOptimize(plugins.data());
    }
}

}  // namespace

BENCHMARK(BM_four_start_up_service_calls)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_bare_qt_window_to_mapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_program_to_mapped_main_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_program_and_bare_in_turns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
