#pragma once
// Where the settings file lives and what the program reads from and writes to it.

#include <filesystem>

#include "app/app_state.hpp"
#include "service/service_settings.hpp"
#include "text/text.hpp"

namespace upm::app {

// Folder of the running executable, symlinks resolved; empty when it cannot be found.
std::filesystem::path program_directory();

// Makes sure <program_dir>/Config exists (outcome ignored: a failure shows up when saving), sets
// state.settings_path, and returns the 插件服务 settings with the defaults in place of a missing
// or empty signing key and arrangement, passed on unchecked. A missing or empty 地址 gives an
// empty base URL: no service is set, and no call goes out.
service::ServiceSettings set_up_settings_location(AppState& state, const std::filesystem::path& program_dir);

struct StoredSettings {
    Text app_id;
    Text app_key;         // always the plain key
    Text game_directory;  // as stored, maybe empty
};

// What the settings file at state.settings_path holds; empty texts for anything missing.
StoredSettings load_settings(const AppState& state);

// Failed covers any write that did not reach the disk and any value holding a line break.
enum class SaveResult { Saved, Failed };

// Writes 账户信息: APPID as given, APPKEY protected for the current user.
SaveResult save_account(const AppState& state, const Text& app_id, const Text& app_key);
// Writes 游戏目录/路径.
SaveResult save_game_directory(const AppState& state, const Text& game_directory);

}  // namespace upm::app
