// The built program, started for real on a private X display from a program folder whose settings
// file holds a plain account key and its own signing key, talks to the stand-in service and is
// closed as a user closes it; everything it wrote to stdout and stderr up to its exit (with all of
// Qt's debug output switched on) is searched: neither key may appear. The service received the
// account key, so it was loaded and used.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stand_in_service.hpp"
#include "temp_dir.hpp"

extern char** environ;

namespace upm {
namespace {

namespace fs = std::filesystem;
using testing::StandInService;
using testing::TempDir;

constexpr const char* kAppKey = "PlainKeyText-3141";
constexpr const char* kSigningKey = "271828";
constexpr const char* kMainTitle = "Unturned插件管理软件";
constexpr auto kDeadline = std::chrono::seconds(60);

bool received(const StandInService& service, const std::string& endpoint, const std::string& text) {
    for (const auto& request : service.requests())
        if (request.endpoint == endpoint && request.query.find(text) != std::string::npos) return true;
    return false;
}

// Polls (every 50 ms) until the condition holds or the deadline passes.
template <typename Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A child process that is ended (SIGTERM) when the test leaves it running.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    bool spawn(std::vector<std::string> args, const std::vector<std::string>& env,
               const posix_spawn_file_actions_t* actions) {
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_copy = env;
        std::vector<char*> envp;
        for (auto& text : env_copy) envp.push_back(text.data());
        envp.push_back(nullptr);
        return posix_spawnp(&pid_, argv[0], actions, nullptr, argv.data(), envp.data()) == 0;
    }

    // The exit status once the process has ended by itself, or nothing at the deadline.
    std::optional<int> wait_for_exit() {
        int status = 0;
        if (!wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

std::vector<std::string> inherited_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string text = *e;
        if (text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("QT_") || text.starts_with("DISPLAY=") ||
            text.starts_with("WAYLAND_DISPLAY="))
            continue;
        env.push_back(text);
    }
    return env;
}

// Xvfb on a display number it picks itself; the name (":N") or empty when it did not start.
std::string start_display(Child& xvfb) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const bool spawned = xvfb.spawn(
        {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        inherited_environment(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string number;
    char c = 0;
    while (spawned && ::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    return number.empty() ? std::string() : ":" + number;
}

// The id of the visible window with exactly this title, or empty.
std::string window_named(const std::string& display, const std::string& title) {
    const std::string command =
        "DISPLAY=" + display + " xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return {};
    std::string id;
    for (int c; (c = std::fgetc(out)) != EOF && c != '\n';) id += static_cast<char>(c);
    ::pclose(out);
    return id;
}

TEST(ProgramOutput, NeitherKeyIsEverPrinted) {
    StandInService service({"--signing-key", kSigningKey});
    ASSERT_TRUE(service.running());
    // The service knows this account, so start-up shows no failure box that would wait for a click.
    service.set_data(std::string(R"({"accounts": {"10001": {"appkey": ")") + kAppKey +
                     R"(", "isexpire": "否", "end_time": "2025-01-31T08:00:00"}}})");
    Child xvfb;
    const std::string display = start_display(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    TempDir program;
    const fs::path executable = program / "unturned-plugin-manager";
    fs::copy_file(UPM_PROGRAM, executable);
    fs::permissions(executable, fs::perms::owner_all);
    program.write("Config/Config.ini",
                  "[\xD5\xCB\xBB\xA7\xD0\xC5\xCF\xA2]\r\nAPPID=10001\r\nAPPKEY=" + std::string(kAppKey) +
                      "\r\n"  // 账户信息
                      "[\xB2\xE5\xBC\xFE\xB7\xFE\xCE\xF1]\r\n\xB5\xD8\xD6\xB7=" +
                      service.base_url() +
                      "\r\n"  // 插件服务 地址
                      "\xC7\xA9\xC3\xFB\xC3\xDC\xD4\xBF=" +
                      kSigningKey + "\r\n");  // 签名密钥
    const fs::path output = program / "output.txt";

    std::vector<std::string> env = inherited_environment();
    for (const char* extra : {"QT_LOGGING_RULES=*.debug=true", "QT_FORCE_STDERR_LOGGING=1"}) env.emplace_back(extra);
    env.push_back("DISPLAY=" + display);
    env.push_back("XDG_CONFIG_HOME=" + (program / "xdg").string());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    Child run;
    ASSERT_TRUE(run.spawn({executable.string()}, env, &actions));
    posix_spawn_file_actions_destroy(&actions);

    // The window shows at once; once the creation sequence's service calls have gone out, the
    // user closes it, and the program runs to its end.
    std::string window;
    ASSERT_TRUE(wait_until([&] { return !(window = window_named(display, kMainTitle)).empty(); }))
        << "the main window did not show:\n"
        << TempDir::read(output);
    ASSERT_TRUE(wait_until([&] {
        return received(service, "getEPlugin", std::string("appkey=") + kAppKey) &&
               received(service, "getVipInfo", std::string("appkey=") + kAppKey);
    })) << "the key was not used";
    const std::string close = "DISPLAY=" + display + " '" + UPM_X_CLOSE_WINDOW + "' " + window;
    ASSERT_EQ(std::system(close.c_str()), 0);
    const std::optional<int> status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the program did not end after its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;

    ASSERT_TRUE(received(service, "getEPlugin", std::string("appkey=") + kAppKey)) << "the key was not used";
    EXPECT_TRUE(received(service, "getVipInfo", std::string("appkey=") + kAppKey));
    const std::string printed = TempDir::read(output);
    EXPECT_NE(printed.find("qt."), std::string::npos) << "Qt's debug output was not captured:\n" << printed;
    EXPECT_EQ(printed.find(kAppKey), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kSigningKey), std::string::npos) << printed;
    // The program saved nothing: the plain key is still where the test put it.
    EXPECT_NE(TempDir::read(program / "Config" / "Config.ini").find(kAppKey), std::string::npos);
}

}  // namespace
}  // namespace upm
