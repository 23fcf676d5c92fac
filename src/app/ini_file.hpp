#pragma once
// The settings file's text form, as the Windows private-profile functions read and write it:
// "[section]" lines followed by "key=value" lines, CR LF, code page 936 bytes (a line also ends at
// LF or CR alone). A file a UTF-8 editor wrote (with the BOM, or well-formed UTF-8 holding a
// character beyond ASCII) is read as UTF-8 and written back as UTF-8, with its BOM and its own
// line breaks, so one file never holds two encodings. Lookups ignore ASCII case; section names, keys and values are trimmed; a write
// changes or adds one line and keeps every other byte.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "system/file_result.hpp"
#include "text/text.hpp"

namespace upm::app {

class IniFile {
public:
    // Longest value a read gives; longer stored values are cut to their first bytes.
    static constexpr std::size_t max_value_bytes = 10239;
    // Largest file load takes; a settings file holds a few hundred bytes.
    static constexpr std::size_t max_file_bytes = 64 * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(std::string bytes);

    // A missing file (or a missing folder on its path) reads as an empty one; nullopt when the
    // file exists but cannot be read whole, so that a later write cannot wipe what it holds.
    static std::optional<IniFile> load(const std::filesystem::path& file);

    // The trimmed value, without one pair of enclosing quotes, cut to max_value_bytes; empty
    // when the section or key is missing.
    Text value(std::string_view section, std::string_view key) const;

    // Updates the key's line in place, or adds it to the end of its section, or adds the
    // section right after the file's last line. False (and nothing changed) when a name or the
    // value holds a line break or NUL, the value is longer than max_value_bytes, or a name could
    // not be read back as written.
    bool set_value(std::string_view section, std::string_view key, std::string_view value);

    // Replaces the file atomically (text::write_file_atomically), keeping the old file's
    // permissions, or makes it. A failure names the file and the system's error; the old file is
    // then untouched.
    system::FileResult save(const std::filesystem::path& file) const;

    // What the bytes are: code page 936 text (every byte above 0x7F in a whole character), UTF-8
    // as above, or neither; a file of neither is still read as code page 936.
    enum class Encoding { code_page_936, utf8, neither };
    Encoding encoding() const;

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace upm::app
