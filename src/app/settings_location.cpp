/*
 * Picks the one settings file a program works with and notes by which rule it was picked.
 * process_settings_environment gathers the variables, and find_settings_location takes the first
 * source that applies: command line, UPM_CONFIG, the folder beside the program, then the per-user
 * folder. Nothing is created here.
 */
#include "app/settings_location.hpp"

#include <system_error>

#include "system/environment.hpp"
#include "system/real_path.hpp"
#include "text/file_tests.hpp"

namespace upm::app {
namespace {

std::string variable(const char* name) { return system::environment_variable(name); }

// By the system's own rule, so that a share path (\\server\share\Config.ini) stays one.
std::filesystem::path absolute_from_here(const std::filesystem::path& given) {
    std::error_code error;
    const std::filesystem::path absolute = system::absolute_path(given, error);
    return error ? given : system::normal_path(absolute);
}

}  // namespace

SettingsEnvironment process_settings_environment() {
    return {variable("UPM_CONFIG"), variable("XDG_CONFIG_HOME"), variable("HOME")};
}

bool installed_under_usr(const std::filesystem::path& program_dir) {
    // Normalised first, so /usr/../opt/app counts as /opt/app and gives false. For /usr/bin the
    // parts are "/", "usr" and "bin"; comparing the whole second part keeps /usrlocal out. The end
    // checks must come before the dereference, since "/" has no second part.
    const std::filesystem::path dir = program_dir.lexically_normal();
    auto part = dir.begin();
    return dir.is_absolute() && part != dir.end() && ++part != dir.end() && *part == "usr";
}

std::optional<SettingsLocation> find_settings_location(const std::filesystem::path& program_dir,
                                                       const SettingsEnvironment& environment,
                                                       const std::filesystem::path& command_line_file) {
    if (!command_line_file.empty()) return SettingsLocation{absolute_from_here(command_line_file), SettingsOrigin::command_line};
    if (!environment.upm_config.empty())
        return SettingsLocation{absolute_from_here(text::path_from_utf8(environment.upm_config)),
                                SettingsOrigin::environment};
    if (!installed_under_usr(program_dir))
        return SettingsLocation{program_dir / "Config" / "Config.ini", SettingsOrigin::beside_program};

    // XDG's rule: a relative value is invalid and ignored.
    std::filesystem::path base;
    // An unset variable gives an empty path, which is not absolute, so it falls through to HOME
    // just as a relative one does.
    if (const std::filesystem::path xdg = text::path_from_utf8(environment.xdg_config_home); xdg.is_absolute()) {
        base = xdg;
    } else if (const std::filesystem::path home = text::path_from_utf8(environment.home); home.is_absolute()) {
        base = home / ".config";
    } else {
        return std::nullopt;
    }
    // With HOME=/home/ann and no XDG value this gives
    // /home/ann/.config/unturned-plugin-manager/Config.ini. This is the only return that sets
    // private_folders.
    return SettingsLocation{base.lexically_normal() / "unturned-plugin-manager" / "Config.ini", SettingsOrigin::per_user,
                            true};
}

}  // namespace upm::app
