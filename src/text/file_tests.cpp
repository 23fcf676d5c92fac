/*
 * Queries the file system through the error_code overloads, so a failed query reads as false, and
 * carries names between paths and code page 936 by way of UTF-8.
 */
#include "text/file_tests.hpp"

#include <unicode/utf8.h>

#include <system_error>

#include "system/real_path.hpp"
#include "text/encoding.hpp"

namespace upm::text {

bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool is_directory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

void make_directory_path(const std::filesystem::path& path) {
    // Callers do not consult the outcome: a folder that cannot be made shows up when it is used.
    std::error_code error;
    std::filesystem::create_directories(path, error);
}

std::filesystem::path path_from_text(std::string_view text) {
    const std::string utf8 = gbk_to_utf8(text);
    // The char8_t string makes the path constructor read UTF-8; plain char would mean the narrow
    // code page on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Text text_from_path(const std::filesystem::path& path) { return utf8_to_gbk(system::utf8_of_path(path)); }

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::string native = system::utf8_of_path(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(native.data());
    const auto length = static_cast<int32_t>(native.size());
    std::string shown;
    shown.reserve(native.size());
    // U8_NEXT moves i past at least one byte, malformed or not, so the loop ends without its own
    // increment.
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // U8_APPEND_UNSAFE checks nothing, so the negative value U8_NEXT gives for a malformed
        // sequence is replaced first: bytes 61 FF come out as 61 EF BF BD.
        if (c < 0) c = 0xFFFD;
        char encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, c);
        shown.append(encoded, static_cast<std::size_t>(size));
    }
    return shown;
}

std::optional<Text> exact_text_from_path(const std::filesystem::path& path) {
    Text text = text_from_path(path);
    // A character replaced by "?" on the way out comes back as a different name, so the comparison
    // fails.
    if (path_from_text(text).native() != path.native()) return std::nullopt;
    return text;
}

}  // namespace upm::text
