#include "app/ini_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "text/encoding.hpp"

namespace upm::app {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view line_break = "\r\n";

// The characters the private-profile reader trims around names and values (^Z included: old
// files carry it as an end-of-file mark).
bool is_blank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x09 && u <= 0x0d) || u == 0x1a || u == 0x20;
}

bool is_lead_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x81 && u <= 0xFE;
}

bool is_trail_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x40 && u <= 0xFE && u != 0x7F;
}

// Length of the character starting at i: a code page 936 pair, or one byte. In a UTF-8 file
// every byte is stepped singly, which is safe because UTF-8 never hides ASCII inside a sequence.
std::size_t char_length(std::string_view s, std::size_t i, bool utf8) {
    if (!utf8 && is_lead_byte(s[i]) && i + 1 < s.size() && is_trail_byte(s[i + 1])) return 2;
    return 1;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names compare as Windows does for these files: ASCII letters without case, double-byte
// characters exactly (their trail bytes may look like ASCII letters).
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t n = char_length(a, i, false);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

enum class LineKind { Blank, Section, Key, Other };

struct Line {
    std::size_t begin = 0;        // first byte of the line (after a BOM)
    std::size_t content_end = 0;  // before the line break
    std::size_t end = 0;          // after the line break
    LineKind kind = LineKind::Other;
    std::string_view name;   // raw bytes, in the file's encoding
    std::string_view value;  // raw bytes, trimmed
};

std::size_t find_last_close_bracket(std::string_view s, std::size_t from, std::size_t to, bool utf8) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = from; i < to; i += char_length(s, i, utf8)) {
        if (s[i] == ']') found = i;
    }
    return found;
}

void classify(std::string_view s, Line& line, bool utf8) {
    std::size_t b = line.begin;
    std::size_t e = line.content_end;
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    if (b == e) {
        line.kind = LineKind::Blank;
        return;
    }
    if (s[b] == '[') {
        const std::size_t close = find_last_close_bracket(s, b + 1, e, utf8);
        if (close != std::string_view::npos) {
            // Windows compares the name without the blanks around it inside the brackets. No
            // blank is a trail byte, so trimming from the end cannot split a character.
            std::size_t name_begin = b + 1;
            std::size_t name_end = close;
            while (name_begin < name_end && is_blank(s[name_begin])) ++name_begin;
            while (name_end > name_begin && is_blank(s[name_end - 1])) --name_end;
            line.kind = LineKind::Section;
            line.name = s.substr(name_begin, name_end - name_begin);
            return;
        }
        // A header without its bracket is read like any other line, as Windows does.
    }
    const std::size_t eq = s.substr(0, e).find('=', b);  // '=' is never a trail byte
    if (eq == std::string_view::npos) {
        line.kind = LineKind::Other;
        return;
    }
    std::size_t name_end = eq;
    while (name_end > b && is_blank(s[name_end - 1])) --name_end;
    std::size_t value_begin = eq + 1;
    while (value_begin < e && is_blank(s[value_begin])) ++value_begin;
    line.kind = LineKind::Key;
    line.name = s.substr(b, name_end - b);
    line.value = s.substr(value_begin, e - value_begin);
}

struct Parsed {
    bool utf8 = false;
    std::vector<Line> lines;
};

Parsed parse(std::string_view s) {
    Parsed parsed;
    std::size_t pos = 0;
    if (s.starts_with(utf8_bom)) {
        parsed.utf8 = true;
        pos = utf8_bom.size();
    }
    while (pos < s.size()) {
        Line line;
        line.begin = pos;
        // A line ends at CR LF, at LF or at CR alone, as Windows reads these files. Neither byte is
        // ever a trail byte.
        const std::size_t brk = s.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) {
            line.content_end = line.end = s.size();
        } else {
            line.content_end = brk;
            line.end = (s[brk] == '\r' && brk + 1 < s.size() && s[brk + 1] == '\n') ? brk + 2 : brk + 1;
        }
        classify(s, line, parsed.utf8);
        parsed.lines.push_back(line);
        pos = line.end;
    }
    return parsed;
}

Text to_text(std::string_view raw, bool utf8) { return utf8 ? text::utf8_to_gbk(raw) : Text(raw); }

struct Lookup {
    std::optional<std::size_t> section;  // index of the first matching header
    std::optional<std::size_t> key;      // index of the first matching key line in any of them
};

Lookup look_up(const Parsed& parsed, std::string_view section, std::string_view key) {
    Lookup found;
    bool inside = false;
    for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
        const Line& line = parsed.lines[i];
        if (line.kind == LineKind::Section) {
            inside = same_name(to_text(line.name, parsed.utf8), section);
            if (inside && !found.section) found.section = i;
        } else if (inside && line.kind == LineKind::Key && same_name(to_text(line.name, parsed.utf8), key)) {
            found.key = i;
            return found;
        }
    }
    return found;
}

bool holds_break(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A section name with a blank at either end would be read back without it.
bool valid_section_name(std::string_view section) {
    return !section.empty() && !holds_break(section) && !is_blank(section.front()) && !is_blank(section.back());
}

bool valid_key_name(std::string_view key) {
    return !key.empty() && !holds_break(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
           !is_blank(key.front()) && !is_blank(key.back());
}

}  // namespace

IniFile::IniFile(std::string bytes) : bytes_(std::move(bytes)) {}

std::optional<IniFile> IniFile::load(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return IniFile();
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return IniFile(std::move(bytes));
}

Text IniFile::value(std::string_view section, std::string_view key) const {
    const Parsed parsed = parse(bytes_);
    const Lookup found = look_up(parsed, section, key);
    if (!found.key) return {};
    Text value = to_text(parsed.lines[*found.key].value, parsed.utf8);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (const auto nul = value.find('\0'); nul != Text::npos) value.resize(nul);
    if (value.size() > max_value_bytes) value.resize(max_value_bytes);
    return value;
}

bool IniFile::set_value(std::string_view section, std::string_view key, std::string_view value) {
    // A value longer than a read gives back would come back cut: refused rather than stored.
    if (!valid_section_name(section) || !valid_key_name(key) || holds_break(value) || value.size() > max_value_bytes)
        return false;
    const Parsed parsed = parse(bytes_);
    const auto encode = [&](std::string_view t) { return parsed.utf8 ? text::gbk_to_utf8(t) : std::string(t); };
    const std::string value_out = encode(value);
    if (value_out.find('\0') != std::string::npos) return false;
    const Lookup found = look_up(parsed, section, key);

    if (found.key) {
        // The file's own spelling of the key stays; only the line's text changes, not its break.
        const Line& line = parsed.lines[*found.key];
        std::string replacement = std::string(line.name) + "=" + value_out;
        bytes_.replace(line.begin, line.content_end - line.begin, replacement);
        return true;
    }

    const std::string key_line = encode(key) + "=" + value_out + std::string(line_break);
    if (found.section) {
        // After the section's last non-blank line, so blank lines before the next header stay.
        std::size_t last = *found.section;
        for (std::size_t i = last + 1; i < parsed.lines.size() && parsed.lines[i].kind != LineKind::Section; ++i) {
            if (parsed.lines[i].kind != LineKind::Blank) last = i;
        }
        const Line& line = parsed.lines[last];
        std::string insert = (line.end == line.content_end) ? std::string(line_break) + key_line : key_line;
        bytes_.insert(line.end, insert);
        return true;
    }

    // A new section follows the last line directly, with no blank line before it, as Windows writes it.
    std::string tail;
    if (!parsed.lines.empty() && parsed.lines.back().end == parsed.lines.back().content_end) tail += line_break;
    tail += "[" + encode(section) + "]" + std::string(line_break) + key_line;
    bytes_ += tail;
    return true;
}

bool IniFile::save(const std::filesystem::path& file) const { return write_file_atomically(file, bytes_); }

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string random_suffix() {
    unsigned char raw[8];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

void sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is already visible; this only makes it durable sooner
    ::close(fd);
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    if (sodium_init() < 0) return false;
    std::error_code ec;
    std::filesystem::path target = file;
    if (std::filesystem::is_symlink(file, ec)) {
        const auto resolved = std::filesystem::canonical(file, ec);
        if (!ec) target = resolved;
    }
    struct stat old_stat {};
    const bool had_file = ::stat(target.c_str(), &old_stat) == 0;
    if (had_file && !S_ISREG(old_stat.st_mode)) return false;
    // A settings file the user made read-only stays as it is, as it would on Windows.
    if (had_file && ::access(target.c_str(), W_OK) != 0) return false;

    const std::filesystem::path dir = target.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = dir / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
        // A new file gets the usual umask-governed mode; an old file's mode is copied below.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, had_file ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = write_all(fd, bytes);
    if (ok && had_file) ok = ::fchmod(fd, old_stat.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_directory(dir);
    return true;
}

}  // namespace upm::app
