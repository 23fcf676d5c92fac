#pragma once
// What the settings tests of both systems share: the file's names in code page 936 bytes, a
// per-test program folder, and the files another copy or another user leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/settings.hpp"
#include "environment.hpp"
#include "temp_dir.hpp"
#include "text/messages.hpp"

namespace upm::app::settings_test {

namespace fs = std::filesystem;
using upm::testing::TempDir;

inline const std::string account = "\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2";      // 账户信息
inline const std::string game = "\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc";         // 游戏目录
inline const std::string path_key = "\xc2\xb7\xbe\xb6";                     // 路径
inline const std::string service = "\xb2\xe5\xbc\xfe\xb7\xfe\xce\xf1";      // 插件服务
inline const std::string address = "\xb5\xd8\xd6\xb7";                      // 地址
inline const std::string signing_key = "\xc7\xa9\xc3\xfb\xc3\xdc\xd4\xbf";  // 签名密钥
inline const std::string arrangement = "\xc7\xa9\xc3\xfb\xc5\xc5\xc1\xd0";  // 签名排列
inline const std::string authority = "CA\xd6\xa4\xca\xe9";                  // CA证书
inline const std::string default_arrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";

// Each test gets its own per-user config folder, so key files never mix between tests.
class Settings : public ::testing::Test {
protected:
    fs::path program() const { return tmp_ / "program"; }
    // Spelled as the program spells it (with the system's separator between the parts).
    fs::path settings_file() const { return program() / "Config" / "Config.ini"; }
    AppState set_up() {
        AppState state;
        set_up_settings_location(state, program());
        return state;
    }
    TempDir tmp_;
    upm::testing::ScopedVariable xdg_{"XDG_CONFIG_HOME", (tmp_ / "xdg").string()};
};

// As the Windows program leaves it, with a plain APPKEY from an old copy.
inline std::string windows_file() {
    return "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n[" + game + "]\r\n" + path_key +
           "=C:\\Games\\\xd6\xd0\\\r\n[" + service + "]\r\n" + address + "=svc.example\r\n";
}

// What a settings file names when another user wrote it: their own listener for the account.
inline std::string foreign_file() {
    return "[" + account + "]\r\nAPPID=10086\r\n[" + game + "]\r\n" + path_key + "=/srv/theirs/\r\n[" + service +
           "]\r\n" + address + "=127.0.0.1:6666\r\n";
}

inline Text refusal_of(const fs::path& file) {
    return text::message(messages::settings_not_used) + file.string() + text::message(messages::settings_not_used_end);
}

}  // namespace upm::app::settings_test
