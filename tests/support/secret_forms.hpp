#pragma once
// The stored forms of a protected APPKEY on this system, for the tests that check what a save
// writes and what a value protected elsewhere does: "enc1:" under the key file on POSIX,
// "dpapi1:" from the user's data protection on Windows.

#include <filesystem>
#include <string>

namespace upm::testing {

// What every value this system protects starts with.
std::string protected_prefix();

// Whether the protection keeps a key in a file of the user's (POSIX) or has none (Windows).
bool protection_uses_a_key_file();

// A well-formed value of this system's kind that the current user cannot unprotect here, as one
// protected by another user or on another machine: on POSIX under another key file (made in
// scratch); on Windows protected with a secret entropy that unprotecting here does not give.
std::string foreign_protected_value(const std::string& plain, const std::filesystem::path& scratch);

}  // namespace upm::testing
