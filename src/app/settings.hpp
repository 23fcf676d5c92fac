#pragma once
// Where the settings file lives and what the program reads from and writes to it.

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "app/settings_location.hpp"
#include "service/service_settings.hpp"
#include "text/text.hpp"

namespace upm::app {

// Folder of the running executable, symlinks resolved; empty when it cannot be found.
std::filesystem::path program_directory();

// The window program's set-up: finds the settings file (find_settings_location, from this
// process's environment); for the file beside the executable it makes sure <program_dir>/Config
// exists (outcome ignored: a failure shows up when saving). Then as set_up_settings.
service::ServiceSettings set_up_settings_location(AppState& state, const std::filesystem::path& program_dir);

// Sets state.settings_path (empty when there is no location) and returns the 插件服务 settings
// with the defaults in place of a missing or empty signing key and arrangement, passed on
// unchecked. A missing or empty 地址 gives an empty base URL: no service is set, and no call goes
// out. Makes nothing: missing folders are made by the first save.
service::ServiceSettings set_up_settings(AppState& state, const std::optional<SettingsLocation>& location);

// The same for a settings file named directly.
service::ServiceSettings set_up_settings_file(AppState& state, const std::filesystem::path& settings_file);

// Whether the settings file can be used as it is: missing (reads as empty; the first save makes
// it), usable, or not (unreadable, a folder, or text in neither of the two encodings). The
// reason names the file and the system's error.
enum class SettingsFileState { missing, usable, unusable };
struct SettingsFileCheck {
    SettingsFileState state = SettingsFileState::missing;
    std::string reason;  // "<path>: <why>", UTF-8, as SaveResult::reason
};
SettingsFileCheck check_settings_file(const std::filesystem::path& settings_file);

// Why the settings file at this path may not be used, naming what is wrong ("<path>: may be
// changed by group 1002 (games)"); nothing when the user controls it. The user controls it when
// it, the folder it lies in, and every link on the way to it (and each link's folder) belong to
// the user or root and nobody else may write them. Such a file is not read (load_settings and
// set_up_settings_* see an empty one), the service settings carry the refusal instead of an
// address, and a save fails with this as its reason.
std::optional<std::string> settings_file_refusal(const std::filesystem::path& settings_file);

// The advisory lock file every settings write holds while it reads, changes and replaces the
// file: ".<name>.lock" beside it. The settings file itself cannot carry the lock, because the
// atomic replace gives it a new inode with every write.
std::filesystem::path settings_lock_path(const std::filesystem::path& settings_file);

struct StoredSettings {
    Text app_id;
    Text app_key;         // always the plain key; empty when lost
    // The stored APPKEY is protected under a key this user does not hold: it is no key (app_key
    // is empty), and the user must type it again.
    bool app_key_lost = false;
    Text game_directory;  // as stored, maybe empty
};

// What the settings file at state.settings_path holds; empty texts for anything missing.
StoredSettings load_settings(const AppState& state);

// Failed covers any write that did not reach the disk and any value that would not read back as
// written: one holding a line break, or longer than a read gives back (IniFile::max_value_bytes).
// A failure on a file says which and why in reason (the path and the system's error); a refused
// value leaves it empty. Compared with Saved or Failed as before.
struct SaveResult {
    enum Kind { Saved, Failed };
    Kind kind = Saved;
    std::string reason;

    SaveResult(Kind k = Saved, std::string why = {}) : kind(k), reason(std::move(why)) {}
    friend bool operator==(const SaveResult& result, Kind k) { return result.kind == k; }
};

// Missing folders on the way to the file are made first, private to the user; a file in neither
// encoding is refused. The key file's failures are reported like the settings file's.

// Writes 账户信息: APPID as given, APPKEY protected for the current user.
SaveResult save_account(const AppState& state, const Text& app_id, const Text& app_key);
// Writes 游戏目录/路径 as the directory's text; Failed when no code page 936 text names exactly
// this directory (a name code page 936 cannot hold), so nothing else is stored in its place.
SaveResult save_game_directory(const AppState& state, const std::filesystem::path& game_directory);

}  // namespace upm::app
