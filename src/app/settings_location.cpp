#include "app/settings_location.hpp"

#include <system_error>

#include "system/environment.hpp"
#include "system/real_path.hpp"

namespace upm::app {
namespace {

// By the system's own rule, so that a share path (\\server\share\Config.ini) stays one.
std::filesystem::path absolute_from_here(const std::filesystem::path& given) {
    std::error_code error;
    const std::filesystem::path absolute = system::absolute_path(given, error);
    return error ? given : system::normal_path(absolute);
}

}  // namespace

SettingsEnvironment process_settings_environment() {
    return {system::environment_path("UPM_CONFIG"), system::environment_path("XDG_CONFIG_HOME"),
            system::environment_path("HOME")};
}

bool installed_under_usr(const std::filesystem::path& program_dir) {
    const std::filesystem::path dir = program_dir.lexically_normal();
    auto part = dir.begin();
    return dir.is_absolute() && part != dir.end() && ++part != dir.end() && *part == "usr";
}

std::optional<SettingsLocation> find_settings_location(const std::filesystem::path& program_dir,
                                                       const SettingsEnvironment& environment,
                                                       const std::filesystem::path& command_line_file) {
    if (!command_line_file.empty()) return SettingsLocation{absolute_from_here(command_line_file), SettingsOrigin::command_line};
    if (!environment.upm_config.empty())
        return SettingsLocation{absolute_from_here(environment.upm_config), SettingsOrigin::environment};
    if (!installed_under_usr(program_dir))
        return SettingsLocation{program_dir / "Config" / "Config.ini", SettingsOrigin::beside_program};

    // XDG's rule: a relative value is invalid and ignored.
    std::filesystem::path base;
    if (environment.xdg_config_home.is_absolute()) {
        base = environment.xdg_config_home;
    } else if (environment.home.is_absolute()) {
        base = environment.home / ".config";
    } else {
        return std::nullopt;
    }
    return SettingsLocation{base.lexically_normal() / "unturned-plugin-manager" / "Config.ini", SettingsOrigin::per_user,
                            true};
}

}  // namespace upm::app
