#include "app/settings.hpp"

#include <chrono>
#include <system_error>
#include <vector>

#include "app/ini_file.hpp"
#include "app/secret_protection.hpp"
#include "system/file_lock.hpp"
#include "system/file_result.hpp"
#include "system/folders.hpp"
#include "system/user_identity.hpp"
#include "text/ascii_case.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

namespace upm::app {
namespace {

// Section and key names in code page 936 bytes, as the file holds them.
constexpr std::string_view section_account = "\xd5\xcb\xbb\xa7\xd0\xc5\xcf\xa2";  // 账户信息
constexpr std::string_view key_app_id = "APPID";
constexpr std::string_view key_app_key = "APPKEY";
constexpr std::string_view section_game = "\xd3\xce\xcf\xb7\xc4\xbf\xc2\xbc";     // 游戏目录
constexpr std::string_view key_path = "\xc2\xb7\xbe\xb6";                         // 路径
constexpr std::string_view section_service = "\xb2\xe5\xbc\xfe\xb7\xfe\xce\xf1";  // 插件服务
constexpr std::string_view key_address = "\xb5\xd8\xd6\xb7";                      // 地址
constexpr std::string_view key_signing_key = "\xc7\xa9\xc3\xfb\xc3\xdc\xd4\xbf";  // 签名密钥
constexpr std::string_view key_arrangement = "\xc7\xa9\xc3\xfb\xc5\xc5\xc1\xd0";  // 签名排列
constexpr std::string_view key_ca_file = "CA\xd6\xa4\xca\xe9";                    // CA证书

constexpr std::string_view default_signing_key = "408197";
constexpr std::string_view default_arrangement = "1 15 2 16 9 10 11 12 13 14 15 16 1 2 3 4 5 6 7 8 16 2 15 1";

// Empty when the settings name no service: there is no built-in one, so nothing is sent.
Text service_base_url_for(const Text& address) {
    if (address.empty()) return {};
    if (text::starts_with_ignoring_ascii_case(address, "http://") ||
        text::starts_with_ignoring_ascii_case(address, "https://")) {
        Text url = address;
        while (url.ends_with('/')) url.pop_back();
        return url;
    }
    return "http://" + address + "/apply";
}

Text or_default(Text value, std::string_view fallback) { return value.empty() ? Text(fallback) : value; }

// A settings file the user does not control is not read at all: its service address could send
// the account elsewhere, its game directory could take the key elsewhere.
IniFile read_or_empty(const AppState& state) {
    if (state.settings_path.empty() || settings_file_refusal(state.settings_path)) return {};
    auto file = IniFile::load(state.settings_path);
    return file ? std::move(*file) : IniFile();
}

// Every settings write holds the lock file's lock, waiting for it at most this long: a save
// another front end is making takes milliseconds, and one that holds it longer is stuck.
constexpr std::chrono::milliseconds kSettingsLockWait{5000};

// As many links on the way to the settings file as the system itself follows.
constexpr int kMaxSettingsLinks = 40;

// "<path>: <why>", as the file operations give their failures (system::FileResult).
std::string file_reason(const std::filesystem::path& file, std::string_view why) {
    return system::FileResult::failure(file, why).reason;
}

std::string file_reason(const std::filesystem::path& file, const std::error_code& error) {
    return system::FileResult::failure(file, error).reason;
}

// Why a file could not be written, asked after the fact: the nearest folder on its way that is
// there cannot take a new file, or the file itself cannot be opened.
std::string why_not_written(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    std::error_code ignored;
    while (!folder.empty() && folder != folder.parent_path() && !std::filesystem::exists(folder, ignored))
        folder = folder.parent_path();
    if (const std::error_code error = system::new_file_error(folder)) return file_reason(file, error);
    if (const std::error_code error = system::reading_error(file);
        error && error != std::errc::no_such_file_or_directory)
        return file_reason(file, error);
    return file_reason(file, messages::settings_not_written);
}

std::string why_not_read(const std::filesystem::path& file) {
    if (const std::error_code error = system::reading_error(file)) return file_reason(file, error);
    return file_reason(file, messages::settings_not_read);
}

// Reads, changes and replaces the file in one go, under the lock, so that two front ends writing
// different keys at the same moment both keep their change; an unreadable file, or one in
// neither encoding, is never overwritten. The folders on the way are made first (the lock file
// lives beside the settings file).
template <typename Change>
SaveResult update_settings(const AppState& state, Change change) {
    const std::filesystem::path& path = state.settings_path;
    if (path.empty()) return SaveResult::Failed;
    // The folders on the way are made first: the lock file lies in the same folder, and the
    // control check below asks about the folder.
    if (const std::error_code error = system::make_private_folders(path.parent_path()))
        return {SaveResult::Failed, file_reason(path, error)};
    if (auto refusal = settings_file_refusal(path)) return {SaveResult::Failed, std::move(*refusal)};
    // flock, not fcntl: an fcntl lock belongs to the process and is dropped when any descriptor
    // of the file closes, and two threads of one process would not exclude each other. Where no
    // lock file can be made the write goes unlocked; it then fails on its own in a folder that
    // refuses new files.
    const system::FileLock lock(settings_lock_path(path), kSettingsLockWait);
    if (lock.refused()) return {SaveResult::Failed, lock.failure().reason};
    auto file = IniFile::load(path);
    if (!file) return {SaveResult::Failed, why_not_read(path)};
    if (file->encoding() == IniFile::Encoding::neither)
        return {SaveResult::Failed, file_reason(path, messages::settings_not_text)};
    if (!change(*file)) return {SaveResult::Failed, path.string() + std::string(messages::reason_value_refused)};
    const system::FileResult written = file->save(path);
    if (!written) return {SaveResult::Failed, written.reason};
    return SaveResult::Saved;
}

}  // namespace

std::filesystem::path program_directory() {
    const auto exe = system::executable_path();
    return exe.empty() ? std::filesystem::path() : exe.parent_path();
}

service::ServiceSettings set_up_settings_location(AppState& state, const std::filesystem::path& program_dir) {
    const auto location = find_settings_location(program_dir, process_settings_environment());
    // The folder beside the executable is made at start-up, as on Windows.
    if (location && location->origin == SettingsOrigin::beside_program) {
        const auto config = location->file.parent_path();
        if (!text::is_directory(config)) text::make_directory_path(config);
    }
    return set_up_settings(state, location);
}

service::ServiceSettings set_up_settings(AppState& state, const std::optional<SettingsLocation>& location) {
    return set_up_settings_file(state, location ? location->file : std::filesystem::path());
}

SettingsFileCheck check_settings_file(const std::filesystem::path& settings_file) {
    std::error_code error;
    const auto status = std::filesystem::status(settings_file, error);
    // A file not there reads as empty, as does one whose folder is a file (the Parts' rule).
    if (status.type() == std::filesystem::file_type::not_found || error == std::errc::not_a_directory)
        return {SettingsFileState::missing, {}};
    if (error) return {SettingsFileState::unusable, file_reason(settings_file, error)};
    if (const std::error_code unreadable = system::reading_error(settings_file))
        return {SettingsFileState::unusable, file_reason(settings_file, unreadable)};
    const auto file = IniFile::load(settings_file);
    if (!file) return {SettingsFileState::unusable, why_not_read(settings_file)};
    if (file->encoding() == IniFile::Encoding::neither)
        return {SettingsFileState::unusable, file_reason(settings_file, messages::settings_not_text)};
    return {SettingsFileState::usable, {}};
}

service::ServiceSettings set_up_settings_file(AppState& state, const std::filesystem::path& settings_file) {
    state.settings_path = settings_file;

    const IniFile file = read_or_empty(state);
    service::ServiceSettings settings;
    settings.settings_file = text::text_from_path(settings_file);
    if (settings_file_refusal(settings_file))
        settings.refusal = text::message(messages::settings_not_used) + text::text_from_path(settings_file) +
                           text::message(messages::settings_not_used_end);
    settings.base_url = service_base_url_for(file.value(section_service, key_address));
    settings.signing_key = or_default(file.value(section_service, key_signing_key), default_signing_key);
    settings.arrangement = or_default(file.value(section_service, key_arrangement), default_arrangement);
    // A relative name is taken from the folder of the settings file, not from wherever the
    // program was started.
    const Text ca_file = file.value(section_service, key_ca_file);
    if (!ca_file.empty()) settings.ca_file = settings_file.parent_path() / text::path_from_text(ca_file);
    return settings;
}

std::optional<std::string> settings_file_refusal(const std::filesystem::path& settings_file) {
    const std::vector<system::UserId> user{system::current_user()};
    const auto changed_by = [](const std::filesystem::path& entry, const std::string& who) {
        return entry.string() + ": may be changed by " + who;
    };
    std::filesystem::path entry = settings_file;
    // Every link on the way to the file is judged, and the folder each lies in: whoever may
    // change any of them may change what the program reads.
    for (int hop = 0; hop < kMaxSettingsLinks; ++hop) {
        const std::filesystem::path folder = entry.has_parent_path() ? entry.parent_path() : ".";
        // A folder not there yet is made by the program (the user's then); one that cannot be
        // asked about cannot be read or written either.
        const auto folder_writers = system::others_who_may(system::Right::write, folder, user);
        if (!folder_writers) return std::nullopt;
        if (!folder_writers->empty()) return changed_by(folder, *folder_writers);
        std::error_code error;
        const auto status = std::filesystem::symlink_status(entry, error);
        if (error || !std::filesystem::exists(status)) return std::nullopt;  // made by the first save
        if (!std::filesystem::is_symlink(status)) {
            const auto writers = system::others_who_may(system::Right::write, entry, user);
            if (writers && !writers->empty()) return changed_by(entry, *writers);
            return std::nullopt;
        }
        // A link's own permission bits mean nothing; its owner may point it anywhere.
        const auto link_owner = system::owner_of(entry, system::Links::own);
        if (link_owner && *link_owner != user.front() && !system::is_superuser(*link_owner))
            return entry.string() + ": a link of another user (" + link_owner->value + ")";
        const std::filesystem::path target = std::filesystem::read_symlink(entry, error);
        if (error) return std::nullopt;
        entry = target.is_absolute() ? target : folder / target;
    }
    return settings_file.string() + ": too many links";
}

std::filesystem::path settings_lock_path(const std::filesystem::path& settings_file) {
    return settings_file.parent_path() / ("." + settings_file.filename().string() + ".lock");
}

StoredSettings load_settings(const AppState& state) {
    const IniFile file = read_or_empty(state);
    StoredSettings stored;
    stored.app_id = file.value(section_account, key_app_id);
    const std::optional<Text> app_key = unprotect_secret(file.value(section_account, key_app_key), default_key_file());
    stored.app_key = app_key.value_or(Text());
    stored.app_key_lost = !app_key;
    stored.game_directory = file.value(section_game, key_path);
    return stored;
}

SaveResult save_account(const AppState& state, const Text& app_id, const Text& app_key) {
    // The protected form never holds a line break, but a key that cannot be typed back is refused
    // all the same, like any other settings value.
    if (app_key.find_first_of("\r\n") != Text::npos)
        return {SaveResult::Failed, state.settings_path.string() + std::string(messages::reason_value_refused)};
    // An empty key has nothing to protect and is stored empty, as an empty APPID is.
    const std::filesystem::path key_file = default_key_file();
    std::optional<Text> protected_key = app_key.empty() ? Text() : protect_secret(app_key, key_file);
    if (!protected_key) return {SaveResult::Failed, key_file.empty() ? std::string() : why_not_written(key_file)};
    // A protected form longer than a read gives back would load cut, as another key; set_value
    // refuses it like any such value, and nothing is written.
    return update_settings(state, [&](IniFile& file) {
        return file.set_value(section_account, key_app_id, app_id) &&
               file.set_value(section_account, key_app_key, *protected_key);
    });
}

SaveResult save_game_directory(const AppState& state, const std::filesystem::path& game_directory) {
    // The file holds code page 936 text; a directory that no such text names is not stored as
    // another one (D1).
    const std::optional<Text> text = text::exact_text_from_path(game_directory);
    if (!text)
        return {SaveResult::Failed, text::utf8_from_path(game_directory) + std::string(messages::reason_name_not_gbk)};
    return update_settings(state, [&](IniFile& file) { return file.set_value(section_game, key_path, *text); });
}

}  // namespace upm::app
