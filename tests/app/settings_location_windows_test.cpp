// The settings file's place on Windows: beside the program wherever it lies, unless UPM_CONFIG or
// --config names another; the rule for a program installed under /usr has no Windows form.

#include "app/settings_location.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace upm::app {
namespace {

namespace fs = std::filesystem;

// Puts Windows paths through find_settings_location: the command line wins over UPM_CONFIG, and
// without either the file lies in Config beside the program. The second test asks
// installed_under_usr directly, since that is the check that must not fire here. The environment
// is passed in as a value, and here() supplies the working directory that relative names are
// resolved against.
fs::path here() { return fs::current_path(); }

TEST(SettingsLocation, BesideTheProgramUnlessNamed) {
    // Both per-user folders are filled in, so a row using this would show it if they were wrongly
    // preferred to the program's folder.
    const SettingsEnvironment user_folders{"", "C:\\Users\\u\\.xdg", "C:\\Users\\u"};
    const struct {
        const char* name;
        fs::path program_dir;
        SettingsEnvironment environment;
        fs::path command_line;
        fs::path file;
        SettingsOrigin origin;
    } cases[] = {
        {"beside a program on a drive", "C:\\Games\\upm", user_folders, {}, "C:\\Games\\upm\\Config\\Config.ini",
         SettingsOrigin::beside_program},
        {"a folder named usr is no installation", "C:\\usr\\bin", user_folders, {}, "C:\\usr\\bin\\Config\\Config.ini",
         SettingsOrigin::beside_program},
        {"nor is Program Files", "C:\\Program Files\\upm", user_folders, {},
         "C:\\Program Files\\upm\\Config\\Config.ini", SettingsOrigin::beside_program},
        {"a program on a share", "\\\\server\\games\\upm", {"", "", ""}, {},
         "\\\\server\\games\\upm\\Config\\Config.ini", SettingsOrigin::beside_program},
        {"no HOME or XDG_CONFIG_HOME matters", "D:\\upm", {"", "", ""}, {}, "D:\\upm\\Config\\Config.ini",
         SettingsOrigin::beside_program},
        {"UPM_CONFIG", "C:\\usr\\bin", {"D:\\srv\\upm.ini", "C:\\x", "C:\\Users\\u"}, {}, "D:\\srv\\upm.ini",
         SettingsOrigin::environment},
        {"UPM_CONFIG written with slashes", "C:\\upm", {"D:/srv/upm.ini", "", ""}, {}, "D:\\srv\\upm.ini",
         SettingsOrigin::environment},
        {"UPM_CONFIG relative to the working directory", "C:\\upm", {"conf\\a.ini", "", ""}, {},
         here() / "conf\\a.ini", SettingsOrigin::environment},
        {"--config wins over UPM_CONFIG", "C:\\upm", {"D:\\srv\\upm.ini", "", ""}, "E:\\upm.ini", "E:\\upm.ini",
         SettingsOrigin::command_line},
        {"--config relative, normalised", "C:\\upm", {"", "", ""}, ".\\a\\..\\b.ini", here() / "b.ini",
         SettingsOrigin::command_line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = find_settings_location(c.program_dir, c.environment, c.command_line);
        // A file is expected in every row, even with an empty environment, as the program's folder
        // is enough to name one.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->file.lexically_normal().native(), c.file.lexically_normal().native());
        EXPECT_EQ(got->origin, c.origin);
        EXPECT_FALSE(got->private_folders);
    }
}

TEST(SettingsLocation, NothingOnWindowsCountsAsInstalledUnderUsr) {
    // Covers usr on a drive, at a root without a drive in both kinds of slash, and as the name of
    // both server and share.
    for (const fs::path dir : {"C:\\usr", "C:\\usr\\bin", "\\usr\\bin", "/usr/bin", "\\\\usr\\usr\\bin"}) {
        SCOPED_TRACE(dir.string());
        EXPECT_FALSE(installed_under_usr(dir));
    }
}

}  // namespace
}  // namespace upm::app
