/*
 * Builds each place from what the machine offers, preferring a drive or share named in the
 * environment. Elsewhere keeps two paths: the one handed to the test, and the one by which the
 * folder is removed, which differ when the folder is reached through a defined drive, a share or
 * the long form. A place counts as found once its path is set; otherwise the reason is. The file
 * hold and the pipe each keep a Windows handle as an integer, with -1 for none.
 */
#include "elsewhere.hpp"

#include <windows.h>

#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

namespace upm::testing {
namespace {

std::wstring random_name() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    return L"upm-test-" + std::to_wstring(random() % 1000000000000ULL);
}

// An unset variable and an empty one both give an empty string, which callers take as nothing
// named.
std::wstring environment(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? value : L"";
}

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A new folder of a random name in the base folder; empty when none can be made there.
std::filesystem::path new_folder_in(const std::filesystem::path& base) {
    // A name already taken is the one failure worth another try; a missing base or denied access
    // would fail the same way each time, so it ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / random_name();
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

// \\server\share\rest as \\?\UNC\server\share\rest.
std::filesystem::path unc_long_form(const std::filesystem::path& share_path) {
    // The path must begin with two backslashes, since the first two characters are dropped
    // unchecked.
    return L"\\\\?\\UNC\\" + share_path.native().substr(2);
}

}  // namespace

// The test runner may name a drive and a share made for the tests (Wine's prefix has them as
// links in its dosdevices folder: Wine opens no drive that DefineDosDeviceW defines). Otherwise
// another drive is defined here for the temporary folder, as subst does, and the share is the
// temporary folder's drive as its administrative share on this machine (\\localhost\C$).
Elsewhere::Elsewhere(Kind kind) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (kind == Kind::other_drive) {
        if (const std::wstring given = environment(L"UPM_TEST_OTHER_DRIVE"); !given.empty()) {
            path_ = made_ = new_folder_in(given);
            if (path_.empty()) why_not_ = "no folder can be made on the drive UPM_TEST_OTHER_DRIVE names";
            return;
        }
        const std::filesystem::path folder = new_folder_in(temporary);
        if (folder.empty()) {
            why_not_ = "no folder can be made in the temporary folder";
            return;
        }
        // Recorded before a letter is found, so the destructor removes the folder even when no
        // drive can be made.
        made_ = folder;
        const DWORD used = ::GetLogicalDrives();
        for (wchar_t letter = L'Y'; letter >= L'D'; --letter) {
            // Bit 0 stands for A, so D is bit 3 and Y bit 24; a set bit means the letter is in
            // use.
            if (used & (1u << (letter - L'A'))) continue;
            const std::wstring drive{letter, L':'};
            if (!::DefineDosDeviceW(0, drive.c_str(), folder.c_str())) continue;
            // A definition can succeed without the drive opening, so it is tried out; if it
            // doesn't open, it is withdrawn and no further letter is tried.
            if (is_folder(drive + L"\\")) {
                drive_ = drive;
                // The trailing backslash names the drive's root; "Y:" alone would mean the current
                // folder on that drive.
                path_ = drive + L"\\";
                return;
            }
            ::DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(), folder.c_str());
            break;
        }
        why_not_ = "no drive letter is free, or a drive DefineDosDeviceW defines does not open here, and "
                   "UPM_TEST_OTHER_DRIVE names none";
        return;
    }
    std::filesystem::path share = environment(L"UPM_TEST_SHARE");
    if (share.empty()) {
        const std::wstring root = temporary.root_name().native();
        // A temporary folder that is itself on a share has a root name such as \\server, which
        // gives no letter to build the share from.
        if (root.size() != 2 || root[1] != L':') {
            why_not_ = "the temporary folder lies on no drive letter, so it has no administrative share";
            return;
        }
        const std::filesystem::path folder = new_folder_in(temporary);
        if (folder.empty()) {
            why_not_ = "no folder can be made in the temporary folder";
            return;
        }
        made_ = folder;
        const std::filesystem::path shared =
            L"\\\\localhost\\" + root.substr(0, 1) + L"$" + folder.native().substr(root.size());
        if (!is_folder(shared)) {
            why_not_ = "this machine does not share its drive as \\\\localhost\\" + std::string(1, char(root[0])) +
                       "$, and UPM_TEST_SHARE names no share";
            return;
        }
        path_ = kind == Kind::share ? shared : unc_long_form(shared);
        return;
    }
    const std::filesystem::path folder = new_folder_in(share);
    if (folder.empty()) {
        why_not_ = "no folder can be made in the share UPM_TEST_SHARE names";
        return;
    }
    made_ = folder;
    path_ = kind == Kind::share ? folder : unc_long_form(folder);
}

Elsewhere::~Elsewhere() {
    // The drive goes before the folder it points to. The exact match needs the same target as when
    // it was defined, which made_ still holds.
    if (!drive_.empty())
        ::DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive_.c_str(), made_.c_str());
    std::error_code ignored;
    if (!made_.empty()) std::filesystem::remove_all(made_, ignored);
}

HeldWithoutSharing::HeldWithoutSharing(const std::filesystem::path& file) {
    // Share mode 0 makes other opens for reading or writing fail until the handle closes. The file
    // must exist and not already be open in a conflicting way, or nothing is held.
    const HANDLE handle =
        ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why_not_ = "the file cannot be opened to hold it: " + std::system_category().message(int(::GetLastError()));
        return;
    }
    native_ = reinterpret_cast<std::intptr_t>(handle);
}

HeldWithoutSharing::~HeldWithoutSharing() { release(); }

bool HeldWithoutSharing::held() const { return native_ != -1; }

void HeldWithoutSharing::release() {
    if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = -1;
}

// Pipes live in their own namespace on Windows, not in a folder: the folder goes unused.
PipeStandIn::PipeStandIn(const std::filesystem::path&) : path_(L"\\\\.\\pipe\\" + random_name()) {
    // No data is written to this instance, so a client that opens it and reads waits until
    // release() closes this end.
    const HANDLE handle = ::CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    native_ = reinterpret_cast<std::intptr_t>(handle);
    made_ = true;
}

PipeStandIn::~PipeStandIn() { release(); }

// Setting -1 makes a second call, such as the destructor's after an explicit release, do nothing.
void PipeStandIn::release() {
    if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = -1;
}

std::vector<std::string> device_names() { return {"NUL", "CON", "COM1"}; }

}  // namespace upm::testing
