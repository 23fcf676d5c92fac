// The settings file's place as the running program reads it from its environment, on both systems.

#include "app/settings_location.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "environment.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using upm::testing::ScopedVariable;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

TEST(SettingsLocation, ReadsTheProcessEnvironment) {
    {
        const ScopedVariable config("UPM_CONFIG", "/srv/a.ini"), xdg("XDG_CONFIG_HOME", "/x"), home("HOME", "/h");
        const SettingsEnvironment got = process_settings_environment();
        EXPECT_EQ(got.upm_config, "/srv/a.ini");
        EXPECT_EQ(got.xdg_config_home, "/x");
        EXPECT_EQ(got.home, "/h");
    }
    const ScopedVariable config("UPM_CONFIG", std::nullopt), home("HOME", std::nullopt);
    EXPECT_EQ(process_settings_environment().upm_config, "");
    EXPECT_EQ(process_settings_environment().home, "");
}

// A file named in UPM_CONFIG with letters beyond ASCII is that very file, whatever code page the
// system would use for narrow text.
TEST(SettingsLocation, AFileNamedInTheEnvironmentKeepsItsWholeName) {
    const upm::testing::TempDir tmp;
    const fs::path names[] = {fs::path(u8"\u4e2d\u6587/Config.ini"), fs::path(u8"j\u00f6rg/\u00e9t\u00e9.ini")};
    for (const auto& name : names) {
        const fs::path file = tmp / name;
        SCOPED_TRACE(utf8(file));
        const ScopedVariable config("UPM_CONFIG", utf8(file));
        const auto got = find_settings_location(tmp / "program", process_settings_environment());
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->origin, SettingsOrigin::environment);
        EXPECT_EQ(got->file, file.lexically_normal());
    }
}

}  // namespace
}  // namespace upm::app
