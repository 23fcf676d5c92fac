#pragma once
// The three file-system tests, over native paths.

#include <filesystem>
#include <string_view>

#include "text/text.hpp"

namespace upm::text {

bool file_exists(const std::filesystem::path& path);  // a folder exists too
bool is_directory(const std::filesystem::path& path);
void make_directory_path(const std::filesystem::path& path);  // with parents; result not reported

// A path shown to the user or stored in the settings file is text; on disk it is native.
std::filesystem::path path_from_text(std::string_view text);
Text text_from_path(const std::filesystem::path& path);

}  // namespace upm::text
