/*
 * Opens the file with share mode 0, so other opens for reading, writing or deleting are refused
 * until the destructor closes the handle.
 */
#include "held_file.hpp"

#include <windows.h>

namespace upm::testing {

HeldFile::HeldFile(const std::filesystem::path& file) {
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
    held_ = handle != INVALID_HANDLE_VALUE;
    if (held_) native_ = reinterpret_cast<std::intptr_t>(handle);
}

HeldFile::~HeldFile() {
    if (held_) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

}  // namespace upm::testing
