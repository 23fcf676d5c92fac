// The settings file's place on POSIX: beside the program, or the user's own for one installed
// under /usr.

#include "app/settings_location.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace upm::app {
namespace {

namespace fs = std::filesystem;

// Puts a table of program folders, environments and command-line paths through
// find_settings_location and compares the file, its origin and whether its folders are to be
// private. The rows fix an order: the command line wins over UPM_CONFIG, which wins over the place
// derived from the program's folder. The environment is passed in as a value, so the process's own
// variables play no part; only the rows with relative paths depend on the process, through its
// working directory.
fs::path here() { return fs::current_path(); }

TEST(SettingsLocation, OneRuleForBothPrograms) {
    const struct {
        const char* name;
        fs::path program_dir;
        // Filled in the order UPM_CONFIG, XDG_CONFIG_HOME, HOME; an empty string stands for a
        // variable that is not set.
        SettingsEnvironment environment;
        fs::path command_line;
        std::optional<fs::path> file;  // nothing: no file can be named
        SettingsOrigin origin;
        // True in just the per_user rows; for a file the user named, or one beside the program, it
        // is false.
        bool private_folders;
    } cases[] = {
        {"beside a program in a folder of the user's", "/home/u/upm", {"", "/home/u/.xdg", "/home/u"}, {},
         "/home/u/upm/Config/Config.ini", SettingsOrigin::beside_program, false},
        {"/usr/local counts as installed too", "/usr/local/bin", {"", "", "/home/u"}, {},
         "/home/u/.config/unturned-plugin-manager/Config.ini", SettingsOrigin::per_user, true},
        {"a package: the XDG folder", "/usr/bin", {"", "/home/u/.xdg", "/home/u"}, {},
         "/home/u/.xdg/unturned-plugin-manager/Config.ini", SettingsOrigin::per_user, true},
        {"a package: ~/.config without XDG_CONFIG_HOME", "/usr/bin", {"", "", "/root"}, {},
         "/root/.config/unturned-plugin-manager/Config.ini", SettingsOrigin::per_user, true},
        {"a relative XDG_CONFIG_HOME is ignored, as XDG says", "/usr/bin", {"", "xdg", "/home/u"}, {},
         "/home/u/.config/unturned-plugin-manager/Config.ini", SettingsOrigin::per_user, true},
        {"a package without HOME or XDG_CONFIG_HOME", "/usr/bin", {"", "", ""}, {}, std::nullopt,
         SettingsOrigin::per_user, true},
        {"a relative HOME names nothing", "/usr/bin", {"", "", "home/u"}, {}, std::nullopt, SettingsOrigin::per_user,
         true},
        {"no HOME matters only to the package", "/opt/upm", {"", "", ""}, {}, "/opt/upm/Config/Config.ini",
         SettingsOrigin::beside_program, false},
        {"/usrlocal is not /usr", "/usrlocal/bin", {"", "", "/home/u"}, {}, "/usrlocal/bin/Config/Config.ini",
         SettingsOrigin::beside_program, false},
        {"UPM_CONFIG for the package", "/usr/bin", {"/srv/upm/Config.ini", "/x", "/home/u"}, {},
         "/srv/upm/Config.ini", SettingsOrigin::environment, false},
        {"UPM_CONFIG for a program beside its settings", "/home/u/upm", {"/srv/upm/Config.ini", "", ""}, {},
         "/srv/upm/Config.ini", SettingsOrigin::environment, false},
        {"UPM_CONFIG relative to the working directory", "/usr/bin", {"conf/a.ini", "", ""}, {},
         here() / "conf/a.ini", SettingsOrigin::environment, false},
        {"--config wins over UPM_CONFIG", "/usr/bin", {"/srv/upm/Config.ini", "", "/home/u"}, "/etc/upm.ini",
         "/etc/upm.ini", SettingsOrigin::command_line, false},
        {"--config relative, normalised", "/usr/bin", {"", "", ""}, "./a/../b.ini", here() / "b.ini",
         SettingsOrigin::command_line, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = find_settings_location(c.program_dir, c.environment, c.command_line);
        // An ASSERT, because the lines below dereference both sides. Where no file is expected the
        // loop moves on, so the origin and private_folders given in those rows are not compared.
        ASSERT_EQ(got.has_value(), c.file.has_value());
        if (!got) continue;
        // Compared without normalising here, so the result must come back absolute and already
        // reduced: "./a/../b.ini" has to arrive as b.ini in the working directory.
        EXPECT_EQ(got->file, *c.file);
        EXPECT_EQ(got->origin, c.origin);
        EXPECT_EQ(got->private_folders, c.private_folders);
    }
}

}  // namespace
}  // namespace upm::app
