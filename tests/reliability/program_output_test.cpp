// The built program, started for real (offscreen) from a program folder whose settings file holds
// a plain account key and its own signing key, talks to the stand-in service, and everything it
// writes to stdout and stderr (with all of Qt's debug output switched on) is searched: neither key
// may appear. The service received the account key, so it was loaded and used.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

bool received(const StandInService& service, const std::string& endpoint, const std::string& text) {
    for (const auto& request : service.requests())
        if (request.endpoint == endpoint && request.query.find(text) != std::string::npos) return true;
    return false;
}

TEST(ProgramOutput, NeitherKeyIsEverPrinted) {
    StandInService service({"--signing-key", kSigningKey});
    ASSERT_TRUE(service.running());
    TempDir program;
    const fs::path executable = program / "unturned-plugin-manager";
    fs::copy_file(UPM_PROGRAM, executable);
    fs::permissions(executable, fs::perms::owner_all);
    const std::string address = service.base_url();
    program.write("Config/Config.ini",
                  "[\xD5\xCB\xBB\xA7\xD0\xC5\xCF\xA2]\r\nAPPID=10001\r\nAPPKEY=" + std::string(kAppKey) +
                      "\r\n"  // 账户信息
                      "[\xB2\xE5\xBC\xFE\xB7\xFE\xCE\xF1]\r\n\xB5\xD8\xD6\xB7=" +
                      address +
                      "\r\n"  // 插件服务 地址
                      "\xC7\xA9\xC3\xFB\xC3\xDC\xD4\xBF=" +
                      kSigningKey + "\r\n");  // 签名密钥
    const fs::path output = program / "output.txt";
    const std::string config_home = "XDG_CONFIG_HOME=" + (program / "xdg").string();

    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) {
        const std::string text = *e;
        if (text.starts_with("ASAN_OPTIONS=")) continue;
        if (!text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with("QT_")) env_texts.push_back(text);
    }
    // Under ASan the runtime must accept stdbuf's preloaded library ahead of it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env_texts.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
    for (const char* extra :
         {"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=*.debug=true", "QT_FORCE_STDERR_LOGGING=1"})
        env_texts.emplace_back(extra);
    env_texts.push_back(config_home);
    std::vector<char*> env;
    for (auto& text : env_texts) env.push_back(text.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // stdbuf keeps stdout unbuffered, so nothing printed is lost when the program is stopped.
    std::string stdbuf = "stdbuf", unbuffered = "-o0", program_path = executable.string();
    char* argv[] = {stdbuf.data(), unbuffered.data(), program_path.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The catalogue call carries the account key; once it went out the key has passed through
    // loading, signing and the request engine (the deadline only guards against a program that
    // never gets there). A message box may then wait for a click, so the run ends here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!received(service, "getEPlugin", "appkey=") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polling the service's record
    std::this_thread::sleep_for(std::chrono::milliseconds(500));     // let the answer be handled
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);

    ASSERT_TRUE(received(service, "getEPlugin", std::string("appkey=") + kAppKey)) << "the key was not used";
    const std::string printed = TempDir::read(output);
    EXPECT_NE(printed.find("qt."), std::string::npos) << "Qt's debug output was not captured:\n" << printed;
    EXPECT_EQ(printed.find(kAppKey), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kSigningKey), std::string::npos) << printed;
    // The program saved nothing: the plain key is still where the test put it.
    EXPECT_NE(TempDir::read(program / "Config" / "Config.ini").find(kAppKey), std::string::npos);
}

}  // namespace
}  // namespace upm
