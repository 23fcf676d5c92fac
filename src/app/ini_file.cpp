#include "app/ini_file.hpp"

#include <vector>

#include "text/ascii_case.hpp"
#include "text/atomic_file.hpp"
#include "text/encoding.hpp"
#include "text/file_read.hpp"

namespace upm::app {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view windows_line_break = "\r\n";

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

// Names compare as Windows does for these files: ASCII letters without case, double-byte
// characters exactly (their trail bytes may look like ASCII letters).
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t n = char_length(a, i, false);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (text::ascii_lower(a[i]) != text::ascii_lower(b[i])) {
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

bool holds_high_bytes(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A UTF-8 editor's file: one with the BOM, or well-formed UTF-8 with a character beyond ASCII (a
// code page 936 text of Chinese names is almost never well-formed UTF-8 as well).
bool written_as_utf8(std::string_view s) {
    return s.starts_with(utf8_bom) || (holds_high_bytes(s) && text::is_valid_utf8(s));
}

// Whether every byte above 0x7F belongs to a code page 936 character: a lead byte with its trail
// byte, or one of the two single bytes the code page gives a character (0x80 and 0xFF).
bool valid_code_page_936(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x80 || u == 0x80 || u == 0xFF) continue;
        if (!is_lead_byte(s[i]) || i + 1 >= s.size() || !is_trail_byte(s[i + 1])) return false;
        ++i;
    }
    return true;
}

// The break the file's own lines end with, for the lines a write adds: a UTF-8 file keeps its
// editor's (LF, or CR LF); a code page 936 file gets CR LF, as Windows writes it.
std::string_view line_break_of(std::string_view s, bool utf8) {
    if (!utf8) return windows_line_break;
    const std::size_t brk = s.find_first_of("\r\n");
    if (brk == std::string_view::npos) return windows_line_break;
    if (s[brk] == '\n') return "\n";
    return brk + 1 < s.size() && s[brk + 1] == '\n' ? windows_line_break : std::string_view("\r");
}

struct Parsed {
    bool utf8 = false;
    std::string_view line_break = windows_line_break;
    std::vector<Line> lines;
};

Parsed parse(std::string_view s) {
    Parsed parsed;
    std::size_t pos = 0;
    parsed.utf8 = written_as_utf8(s);
    parsed.line_break = line_break_of(s, parsed.utf8);
    if (s.starts_with(utf8_bom)) pos = utf8_bom.size();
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
    bool missing = false;
    const auto content = text::read_file_start(file, max_file_bytes, &missing);
    if (!content) return missing ? std::optional<IniFile>(IniFile()) : std::nullopt;
    // A file too large to hold whole is not taken in part, so a write cannot cut it short.
    if (content->cut) return std::nullopt;
    return IniFile(std::string(content->bytes.begin(), content->bytes.end()));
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

    const std::string line_break(parsed.line_break);
    const std::string key_line = encode(key) + "=" + value_out + line_break;
    if (found.section) {
        // After the section's last non-blank line, so blank lines before the next header stay.
        std::size_t last = *found.section;
        for (std::size_t i = last + 1; i < parsed.lines.size() && parsed.lines[i].kind != LineKind::Section; ++i) {
            if (parsed.lines[i].kind != LineKind::Blank) last = i;
        }
        const Line& line = parsed.lines[last];
        std::string insert = (line.end == line.content_end) ? line_break + key_line : key_line;
        bytes_.insert(line.end, insert);
        return true;
    }

    // A new section follows the last line directly, with no blank line before it, as Windows writes it.
    std::string tail;
    if (!parsed.lines.empty() && parsed.lines.back().end == parsed.lines.back().content_end) tail += line_break;
    tail += "[" + encode(section) + "]" + line_break + key_line;
    bytes_ += tail;
    return true;
}

IniFile::Encoding IniFile::encoding() const {
    if (written_as_utf8(bytes_)) return Encoding::utf8;
    return valid_code_page_936(bytes_) ? Encoding::code_page_936 : Encoding::neither;
}

system::FileResult IniFile::save(const std::filesystem::path& file) const {
    // The program makes its settings file at the first save.
    return text::write_file_atomically(file, bytes_, {.create_missing = true});
}

}  // namespace upm::app
