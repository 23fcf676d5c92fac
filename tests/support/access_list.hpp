#pragma once
// Who may change a file or folder, set by a Windows test: a new access list that inherits
// nothing, and another owner where the system lets the test give the entry away. SIDs as text
// ("S-1-1-0"), as the program names them.

#include <filesystem>
#include <string>
#include <vector>

namespace upm::testing {

struct AccessEntry {
    std::string sid;
    bool write = false;  // read and write; else read only
};

// The entry's access list becomes the current user's full control and these entries. The
// system's words when it refuses, empty when done.
std::string set_access_list(const std::filesystem::path& entry, const std::vector<AccessEntry>& others);

// Gives the entry to another owner (which takes the right to restore files); the system's words
// when it refuses, empty when done.
std::string set_owner(const std::filesystem::path& entry, const std::string& sid);

}  // namespace upm::testing
