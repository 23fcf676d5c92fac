#pragma once
// Where the settings file is, one rule for both front ends: Config/Config.ini beside the
// executable, except for an executable installed under /usr/ (the Debian packages), whose folder
// no user may write and nothing may be made in: that one uses the user's own config folder.
// UPM_CONFIG names another file for either program; the command line's --config wins over both.

#include <filesystem>
#include <optional>
#include <string>

namespace upm::app {

// What the rule reads from the environment, as UTF-8; an empty value counts as unset.
struct SettingsEnvironment {
    std::string upm_config;       // UPM_CONFIG
    std::string xdg_config_home;  // XDG_CONFIG_HOME (used only when absolute, as XDG says)
    std::string home;             // HOME (likewise)
};

// The values of this process's environment.
SettingsEnvironment process_settings_environment();

enum class SettingsOrigin {
    beside_program,  // <program directory>/Config/Config.ini
    per_user,        // $XDG_CONFIG_HOME/unturned-plugin-manager/Config.ini, else ~/.config/...
    environment,     // UPM_CONFIG
    command_line,    // --config
};

struct SettingsLocation {
    std::filesystem::path file;  // absolute
    SettingsOrigin origin = SettingsOrigin::beside_program;
    // The folders a first save makes that are the user's own (the per-user folder, and its
    // config folder when that is missing too): made private, as XDG asks.
    bool private_folders = false;
};

// True for a program directory at or below /usr, where the packages install.
bool installed_under_usr(const std::filesystem::path& program_dir);

// The settings file for a program in program_dir; a relative UPM_CONFIG or --config is taken
// from the working directory. Nothing when the file is per-user and neither XDG_CONFIG_HOME nor
// HOME names an absolute folder: there is then no file the program could name.
std::optional<SettingsLocation> find_settings_location(const std::filesystem::path& program_dir,
                                                       const SettingsEnvironment& environment,
                                                       const std::filesystem::path& command_line_file = {});

}  // namespace upm::app
