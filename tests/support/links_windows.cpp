/*
 * Makes every link through make, which reports by error code; make_or_throw turns that code into
 * an exception for the forms without one. File and directory links differ only in the flag passed
 * down.
 */
#include "links.hpp"

#include <windows.h>

namespace upm::testing {
namespace {

// Without administrator rights Windows makes a link only in developer mode, with this flag.
constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE

void make(const std::filesystem::path& target, const std::filesystem::path& link, DWORD flags, std::error_code& error) {
    // Cleared first, because the code below sets error only on failure and the caller's may still
    // hold an older one.
    error.clear();
    std::filesystem::path spelled = target;
    // Turns a/b into a\b, as the link keeps its target the way it is spelled here.
    spelled.make_preferred();
    std::filesystem::path at = link;
    at.make_preferred();
    // Windows versions that do not know the unprivileged flag refuse it, so a failed call is
    // repeated without it. The error reported is that of the second call.
    if (!::CreateSymbolicLinkW(at.c_str(), spelled.c_str(), flags | kUnprivileged) &&
        !::CreateSymbolicLinkW(at.c_str(), spelled.c_str(), flags))
        error = {static_cast<int>(::GetLastError()), std::system_category()};
}

void make_or_throw(const std::filesystem::path& target, const std::filesystem::path& link, DWORD flags) {
    std::error_code error;
    make(target, link, flags, error);
    if (error) throw std::filesystem::filesystem_error("cannot create symlink", target, link, error);
}

}  // namespace

void create_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    make_or_throw(target, link, 0);
}
void create_symlink(const std::filesystem::path& target, const std::filesystem::path& link, std::error_code& error) {
    make(target, link, 0, error);
}
// Windows tells links to folders from links to files, so a link to a folder needs the flag.
void create_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    make_or_throw(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
}
void create_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link,
                              std::error_code& error) {
    make(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY, error);
}

bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace upm::testing
