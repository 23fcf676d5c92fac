// The cases of ini_file_test that rest on POSIX permission bits: a save keeps the file's mode,
// and a folder or file the user may not write, or a file they may not read, is left as it was
// (run as an ordinary user, since root passes every permission check).

#include "app/ini_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "as_nobody.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using upm::testing::TempDir;

const std::string account = "\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2";  // 账户信息
const std::string windows_file = "[" + account + "]\r\nAPPID=10086\r\nAPPKEY=plain-key\r\n";

std::size_t count_entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(IniFileDisk, SavesAtomicallyAndKeepsPermissions) {
    TempDir tmp;
    const auto file = tmp.write("Config/Config.ini", windows_file);
    fs::permissions(file, fs::perms(0640));
    IniFile ini = *IniFile::load(file);
    ASSERT_TRUE(ini.set_value(account, "APPID", "5"));
    ASSERT_TRUE(ini.save(file));
    EXPECT_EQ(TempDir::read(file), ini.bytes());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(count_entries(tmp / "Config"), 1u) << "no temporary file left behind";
    EXPECT_EQ(IniFile::load(file)->value(account, "APPID"), "5");
}

TEST(IniFileDisk, PermissionsAreRespected) {
    TempDir tmp;
    const auto file = tmp.write("ro-dir/Config.ini", windows_file);
    const auto ro_file = tmp.write("rw-dir/Config.ini", windows_file);
    const auto unreadable = tmp.write("x/Config.ini", windows_file);
    // Root passes every permission check, so the saves and the load run as an ordinary user.
    const auto outcome = upm::testing::run_unprivileged(tmp.path(), [&] {
        fs::permissions(tmp / "ro-dir", fs::perms(0555));
        fs::permissions(ro_file, fs::perms(0444));
        fs::permissions(unreadable, fs::perms(0200));
        std::string got;
        got += IniFile("[a]\r\n").save(file) ? "saved " : "refused ";
        got += IniFile("[a]\r\n").save(ro_file) ? "saved " : "refused ";
        got += IniFile::load(unreadable).has_value() ? "loaded" : "not loaded";
        return got;
    });
    ASSERT_TRUE(outcome) << "could not run as an ordinary user";
    // An unreadable file is not loaded, so that no write can wipe it.
    EXPECT_EQ(*outcome, "refused refused not loaded");
    EXPECT_EQ(TempDir::read(file), windows_file);
    EXPECT_EQ(count_entries(tmp / "ro-dir"), 1u);
    EXPECT_EQ(TempDir::read(ro_file), windows_file);
    EXPECT_EQ(TempDir::read(unreadable), windows_file);
}

}  // namespace
}  // namespace upm::app
