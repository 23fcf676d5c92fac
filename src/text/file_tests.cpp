#include "text/file_tests.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <exception>
#include <system_error>

#include "text/encoding.hpp"

namespace upm::text {
namespace {

// The path's names in UTF-8. A Windows name need not be UTF-16 (NTFS takes a lone surrogate), and
// then the library's conversion throws: each unit that is no character becomes U+FFFD instead and
// exact says so, so that no function here throws on a name it was given.
std::string utf8_of(const std::filesystem::path& path, bool& exact) {
    exact = true;
    try {
        const std::u8string utf8 = path.u8string();
        return std::string(utf8.begin(), utf8.end());
    } catch (const std::exception&) {
        exact = false;
    }
    std::string shown;
    const auto& native = path.native();
    if constexpr (sizeof(std::filesystem::path::value_type) == sizeof(UChar)) {
        const auto* units = reinterpret_cast<const UChar*>(native.data());
        const auto length = static_cast<int32_t>(native.size());
        for (int32_t i = 0; i < length;) {
            UChar32 c = 0;
            U16_NEXT(units, i, length, c);
            if (U_IS_SURROGATE(c)) c = 0xFFFD;
            char encoded[U8_MAX_LENGTH];
            int32_t size = 0;
            U8_APPEND_UNSAFE(encoded, size, c);
            shown.append(encoded, static_cast<std::size_t>(size));
        }
    } else {
        shown.assign(native.begin(), native.end());
    }
    return shown;
}

}  // namespace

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
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

Text text_from_path(const std::filesystem::path& path) {
    bool exact = true;
    return utf8_to_gbk(utf8_of(path, exact));
}

std::string utf8_from_path(const std::filesystem::path& path) {
    bool exact = true;
    const std::string native = utf8_of(path, exact);
    const auto* bytes = reinterpret_cast<const uint8_t*>(native.data());
    const auto length = static_cast<int32_t>(native.size());
    std::string shown;
    shown.reserve(native.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        char encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, c);
        shown.append(encoded, static_cast<std::size_t>(size));
    }
    return shown;
}

std::optional<Text> exact_text_from_path(const std::filesystem::path& path) {
    bool exact = true;
    Text text = utf8_to_gbk(utf8_of(path, exact));
    if (!exact) return std::nullopt;
    if (path_from_text(text).native() != path.native()) return std::nullopt;
    return text;
}

}  // namespace upm::text
