#include "servers/server_discovery.hpp"

#include <unicode/ustring.h>

#include <system_error>

#include "servers/xml_text.hpp"
#include "text/encoding.hpp"
#include "text/file_read.hpp"
#include "text/file_tests.hpp"
#include "text/real_folder.hpp"

namespace upm::servers {
namespace {

constexpr std::string_view kKeyStart = "<serverKey>";
constexpr std::string_view kKeyEnd = "</serverKey>";

// A read that stopped at the limit may have split the last character; that is not a fault of
// the file, so the incomplete tail is left out of the check.
std::size_t complete_utf8_length(ByteView bytes) {
    std::size_t back = 0;
    while (back < 3 && back < bytes.size() && (bytes[bytes.size() - 1 - back] & 0xC0) == 0x80) ++back;
    if (back == bytes.size()) return bytes.size();
    const std::uint8_t lead = bytes[bytes.size() - 1 - back];
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return needed > back + 1 ? bytes.size() - 1 - back : bytes.size();
}

bool is_valid_utf8(ByteView bytes) {
    if (bytes.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Pre-flighting: a well-formed input only overflows the (absent) buffer.
    u_strFromUTF8(nullptr, 0, &length, reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                  &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

Text file_text(ByteView content, bool cut) {
    const ByteView checked = cut ? content.first(complete_utf8_length(content)) : content;
    if (is_valid_utf8(checked)) return text::utf8_to_gbk(checked);
    return text::text_from_bytes(content);
}

bool is_folder(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec) && !ec;  // follows symlinks; a broken one is no folder
}

}  // namespace

std::filesystem::path plugin_manager_file_in(const std::filesystem::path& server_folder) {
    return find_path(server_folder, {kRocketFolder, kPluginManagerFile});
}

Text server_key_of(ByteView content, bool cut) {
    return xml_unescape(text::text_between(file_text(content, cut), kKeyStart, kKeyEnd));
}

namespace {

// The key, and the Rocket folder and whether the file is there as found on the way.
Text key_in(const std::filesystem::path& server_folder, const text::RealFolder& game,
            std::filesystem::path& rocket_folder, bool& file_there) {
    // The exact names first, in one open; other spellings are looked for only when that finds
    // nothing. The file opened is judged by where it really is, so a pack's links cannot make
    // the list read a file elsewhere.
    bool missing = false;
    const auto rocket = server_folder / kRocketFolder;
    auto content =
        text::read_file_start(rocket / kPluginManagerFile, kServerKeyReadLimit, &missing, text::AtLink::follow, &game);
    // An open that reached the file went through the Rocket folder of that exact name.
    const bool opened = content.has_value();
    file_there = opened || !missing;
    rocket_folder = opened ? rocket : find_named(server_folder, kRocketFolder);
    if (!opened && missing) {
        const auto file = find_in_rocket_folder(server_folder, rocket_folder, kPluginManagerFile);
        if (!text::file_exists(file)) return {};
        file_there = true;
        content = text::read_file_start(file, kServerKeyReadLimit, nullptr, text::AtLink::follow, &game);
    }
    if (!content) return {};
    return server_key_of(content->bytes, content->cut);
}

}  // namespace

Text read_server_key(const std::filesystem::path& server_folder, const std::filesystem::path& game_folder) {
    std::filesystem::path rocket_folder;
    bool file_there = false;
    return key_in(server_folder, text::RealFolder(game_folder), rocket_folder, file_there);
}

std::vector<ServerEntry> discover_servers(const LocatedPath& servers_root, const std::filesystem::path& game_folder) {
    std::vector<ServerEntry> entries;
    const text::RealFolder game(game_folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(servers_root.native, ec), end; !ec && it != end; it.increment(ec)) {
        if (!is_folder(*it)) continue;
        ServerEntry entry;
        entry.folder = it->path();
        entry.name = text::text_from_path(entry.folder.filename());
        entry.path = servers_root.text + entry.name;
        entry.key = key_in(entry.folder, game, entry.rocket_folder, entry.plugin_file);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace upm::servers
