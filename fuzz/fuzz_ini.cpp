// Feeds arbitrary bytes to the settings file reader and writer. A write must read back and a
// repeated write of the same value must change nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ini_file.hpp"

namespace {

const std::string account = "\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2";  // 账户信息
const std::string game = "\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc";     // 游戏目录
const std::string path_key = "\xc2\xb7\xbe\xb6";                 // 路径

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    upm::app::IniFile file(std::string(reinterpret_cast<const char*>(data), size));
    (void)file.value(account, "APPID");
    (void)file.value(account, "appkey");
    (void)file.value(game, path_key);
    check(file.value(account, "APPID").size() <= upm::app::IniFile::max_value_bytes);

    const std::string before = file.bytes();
    check(file.set_value(account, "APPID", "v1"));
    check(file.value(account, "APPID") == "v1");
    const std::string once = file.bytes();
    check(file.set_value(account, "APPID", "v1"));
    check(file.bytes() == once);

    check(file.set_value(game, path_key, "/srv/\xd6\xd0/"));
    check(file.value(game, path_key) == "/srv/\xd6\xd0/");
    check(file.value(account, "APPID") == "v1");

    check(!file.set_value(account, "APPID", "a\r\nb"));
    return 0;
}
