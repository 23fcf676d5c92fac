#pragma once
// Writing a server's key into its existing plugin-manager file.

#include <filesystem>
#include <string>
#include <utility>

#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::servers {

// The six-line file form, 168 bytes, CR LF after all lines but the last.
inline constexpr std::string_view kPluginManagerTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<PluginsManager>\r\n"
    "  <appid>&appid&</appid>\r\n"
    "  <appkey>&appkey&</appkey>\r\n"
    "  <serverKey>&serverKey&</serverKey>\r\n"
    "</PluginsManager>";

// The template filled as three replace_pairs passes ("&appid&", "&appkey&", "&serverKey&", case
// ignored, each on the result of the one before) would fill it, with every inserted value
// XML-escaped; returned as UTF-8 bytes. Values without & < > " ' give the unescaped bytes.
std::string fill_plugin_manager_file(const Text& app_id, const Text& app_key, const Text& server_key);

// Compared with its kind as before (outcome == SaveOutcome::Saved).
struct SaveOutcome {
    enum Kind { EmptyKey, FileMissing, Saved, Failed };
    Kind kind = Failed;
    std::string reason;   // Failed: the file and the system's error
    std::string readers;  // Saved: who besides the user and the server folder's owner may read
                          // the file, the APPKEY in it ("group 1002 (games)"); empty: nobody
    std::filesystem::path file;  // Saved: the file written

    SaveOutcome(Kind k = Failed, std::string why = {}) : kind(k), reason(std::move(why)) {}
    friend bool operator==(const SaveOutcome& outcome, Kind k) { return outcome.kind == k; }
};

// Rewrites the existing file atomically, its mode kept but never more open than 0640; never
// creates it. Run as root, the file keeps its owner only when that user (or root) also owns the
// server folder (the Rocket folder's parent); otherwise it goes to the server folder's owner. A file that is not writable (read-only file system, no write permission, or no
// write bit at all) is not replaced, nor is a file that is a symlink or whose real path lies
// outside the game folder (servers::game_folder).
SaveOutcome save_server_key(const std::filesystem::path& file, const std::filesystem::path& game_folder,
                            const Text& app_id, const Text& app_key, const Text& server_key);

// The message a save ends with: "请填写服务器秘钥" or "服务器配置文件不存在" (no icon), "保存成功！"
// (information) or "保存失败" (error, with the failure's reason); a save others may read is
// followed by a warning that says who and names the file. True when the save reached the write, saved or failed: the
// server list is read again after those.
bool report_server_key_save(const SaveOutcome& outcome, UserInterface& ui);

}  // namespace upm::servers
