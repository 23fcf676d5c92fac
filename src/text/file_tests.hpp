#pragma once
// The three file-system tests, over native paths.

#include <filesystem>
#include <optional>
#include <string_view>

#include "text/text.hpp"

namespace upm::text {

bool file_exists(const std::filesystem::path& path);  // a folder exists too
bool is_directory(const std::filesystem::path& path);
void make_directory_path(const std::filesystem::path& path);  // with parents; result not reported

// A path shown to the user or stored in the settings file is text; on disk it is native.
std::filesystem::path path_from_text(std::string_view text);
// A name given as UTF-8 (a command-line argument) as the path it names, never through code page
// 936 or the system's narrow code page: on Linux the same bytes, on Windows their UTF-16.
std::filesystem::path path_from_utf8(std::string_view utf8);
Text text_from_path(const std::filesystem::path& path);  // a name code page 936 lacks gets "?"
// The path's text when that text names the same path again; nothing when code page 936 cannot
// hold one of its names as it is on disk.
std::optional<Text> exact_text_from_path(const std::filesystem::path& path);
// The path by its own names, as a front end that is not bound to code page 936 shows it: UTF-8
// (on Linux the file system's bytes, a malformed sequence as U+FFFD).
std::string utf8_from_path(const std::filesystem::path& path);

}  // namespace upm::text
