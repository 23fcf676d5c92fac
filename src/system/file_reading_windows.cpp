#include "system/file_reading.hpp"

#include <windows.h>

#include <algorithm>

#include "system/windows_text.hpp"

namespace upm::system {

ReadableFile::~ReadableFile() {
    if (native_ != kClosed) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

// Opened sharing everything, so a file another program has open (a running server's log, an
// editor) is still read where that program lets others read. Windows has no call that refuses
// links on the whole path: the caller asks where the open file is (open_file_path).
Opened open_for_reading(const std::filesystem::path& file, ReadingOpen how) {
    Opened opened;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (how.refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = ::CreateFileW(windows::long_form(file).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        opened.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return opened;
    }
    ReadableFile readable(reinterpret_cast<ReadableFile::Native>(handle));
    if (how.refuse_link) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return opened;
    }
    opened.file.emplace(std::move(readable));
    return opened;
}

namespace {

// What a pipe holds now, without waiting for more: a read of a pipe whose writer is still there
// would wait for it, as O_NONBLOCK keeps a FIFO from doing on POSIX. Nothing when it holds nothing
// yet; empty when its writer is gone.
std::optional<ReadStart> read_waiting_bytes(HANDLE handle, std::size_t limit) {
    ReadStart result;
    while (result.bytes.size() <= limit) {
        DWORD waiting = 0;
        if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return std::nullopt;
        }
        if (waiting == 0) {
            if (result.bytes.empty()) return std::nullopt;
            break;
        }
        const std::size_t filled = result.bytes.size();
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>({waiting, limit + 1 - filled, 1u << 30}));
        result.bytes.resize(filled + room);
        DWORD got = 0;
        if (!::ReadFile(handle, result.bytes.data() + filled, room, &got, nullptr)) return std::nullopt;
        result.bytes.resize(filled + got);
    }
    result.cut = result.bytes.size() > limit;
    if (result.cut) result.bytes.resize(limit);
    return result;
}

}  // namespace

std::optional<ReadStart> read_start(std::intptr_t native, std::size_t limit) {
    const auto handle = reinterpret_cast<HANDLE>(native);
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE) return read_waiting_bytes(handle, limit);
    // A device (the console, a serial port, a printer, NUL) would wait for input or answer
    // anything at all: a file the program reads is never one.
    if (type != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        ::GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    const std::size_t size_hint =
        regular ? static_cast<std::size_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) : 0;
    ReadStart result;
    result.regular = regular;
    result.bytes.resize(std::min(size_hint, limit) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == result.bytes.size()) {
            if (filled > limit) break;
            result.bytes.resize(std::min(filled * 2, limit + 1));
        }
        const DWORD room = static_cast<DWORD>(std::min<std::size_t>(result.bytes.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handle, result.bytes.data() + filled, room, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        filled += got;
        if (size_hint > 0 && filled == size_hint) break;
    }
    result.cut = filled > limit;
    result.bytes.resize(result.cut ? limit : filled);
    return result;
}

}  // namespace upm::system
