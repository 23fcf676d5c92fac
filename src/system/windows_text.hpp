#pragma once
// For the Windows halves only: the system's wide strings and the program's UTF-8, and handles
// closed when they go out of scope.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace upm::system::windows {

inline std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                              nullptr);
    return out;
}

inline std::wstring from_utf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// A handle closed at the end of its scope; INVALID_HANDLE_VALUE and null both mean none.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The system's words for an error code of GetLastError().
inline std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// The path as the system spells it without its "\\?\" form, which GetFinalPathNameByHandleW puts
// before every path it gives: a drive path as "C:\...", a share as "\\server\share\...".
inline std::filesystem::path plain_form(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

// The path in the form that has no MAX_PATH limit, for the calls that take a long one: an
// absolute path gets "\\?\" (a share "\\?\UNC\"), with its separators made backslashes.
// A path already in the system's own namespaces ("\\?\...", a device or pipe as "\\.\...") is
// taken as it is. The C++ library takes no "\\server" for a root name, so normalised whole, a
// share's path would lose a leading backslash and name a folder on the current drive instead:
// only what follows the two backslashes is normalised.
inline std::wstring long_form(const std::filesystem::path& path) {
    std::wstring text = path.native();
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
    const bool share = text.starts_with(L"\\\\");
    text = std::filesystem::path(share ? text.substr(2) : text).lexically_normal().native();
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    if (share) text = L"\\\\" + text;
    if (text.size() < MAX_PATH - 12) return text;
    if (share) return L"\\\\?\\UNC\\" + text.substr(2);
    if (path.is_absolute()) return L"\\\\?\\" + text;
    return text;
}

// The path the system keeps for the open handle: every link and junction on the way resolved.
inline std::optional<std::filesystem::path> final_path(HANDLE handle) {
    // Windows answers a short buffer with the length it needs; Wine with ERROR_MORE_DATA.
    std::wstring buffer(512, L'\0');
    while (buffer.size() <= 65536) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0 && ::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
        if (length != 0 && length < buffer.size()) {
            buffer.resize(length);
            return plain_form(buffer);
        }
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, length + 1));
    }
    return std::nullopt;
}

}  // namespace upm::system::windows
