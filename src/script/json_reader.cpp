#include "script/json_reader.hpp"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <charconv>
#include <string>

namespace upm::script {

namespace {

namespace json = boost::json;

// Builds the tree like Boost.JSON's own parser, but with every number as a double read from its
// own digits (correctly rounded), and "-0" kept negative as script numbers keep it.
struct TreeHandler {
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    json::value_stack st;

    TreeHandler(json::storage_ptr sp, unsigned char* buffer, std::size_t size) : st(std::move(sp), buffer, size) {}

    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_object_begin(json::error_code&) { return true; }
    bool on_object_end(std::size_t n, json::error_code&) {
        st.push_object(n);
        return true;
    }
    bool on_array_begin(json::error_code&) { return true; }
    bool on_array_end(std::size_t n, json::error_code&) {
        st.push_array(n);
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, json::error_code&) {
        st.push_key(s);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
        st.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, json::error_code&) {
        st.push_string(s);
        return true;
    }
    bool on_number_part(json::string_view, json::error_code&) { return true; }
    bool on_int64(std::int64_t i, json::string_view s, json::error_code&) {
        if (i == 0 && !s.empty() && s.front() == '-')
            st.push_double(-0.0);
        else
            st.push_double(static_cast<double>(i));
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) {
        st.push_double(static_cast<double>(u));
        return true;
    }
    bool on_double(double d, json::string_view s, json::error_code&) {
        double exact = 0;
        auto result = std::from_chars(s.data(), s.data() + s.size(), exact);
        // Out of range keeps the parser's own result: an infinity or a zero.
        st.push_double(result.ec == std::errc() && result.ptr == s.data() + s.size() ? exact : d);
        return true;
    }
    bool on_bool(bool b, json::error_code&) {
        st.push_bool(b);
        return true;
    }
    bool on_null(json::error_code&) {
        st.push_null();
        return true;
    }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }
};

json::parse_options strict_options(Utf8 trust) {
    json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    options.allow_comments = false;
    options.allow_trailing_commas = false;
    // Checking UTF-8 goes byte by byte through every non-ASCII string, a third of the parse for
    // Chinese text; on valid UTF-8 the result is the same either way.
    options.allow_invalid_utf8 = trust == Utf8::valid;
    return options;
}

std::optional<json::value> read_strict(std::string_view utf8, Utf8 trust, json::storage_ptr storage) {
    // The values wait on this stack until their array or object ends, as in json::parse; only
    // deeper or wider input takes heap memory for them.
    unsigned char buffer[BOOST_JSON_STACK_BUFFER_SIZE];
    json::basic_parser<TreeHandler> parser(strict_options(trust), json::storage_ptr(), buffer, sizeof buffer);
    parser.handler().st.reset(std::move(storage));
    json::error_code ec;
    std::size_t used = parser.write_some(false, utf8.data(), utf8.size(), ec);
    if (ec || used != utf8.size() || !parser.done()) return std::nullopt;
    return parser.handler().st.release();
}

// The UTF-16 unit of the \uXXXX escape at the position, or -1 when there is none.
int escape_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// json2's parse checks a string only for what it must not hold (the quote, the backslash outside
// an escape, CR, LF) and then has the script engine evaluate it, so it takes two things that
// Boost.JSON refuses: a raw control character, and a lone surrogate escape, which the engine
// keeps as a character that the code page later gives as "?". This rewrites just those spots in
// the strings, the control character as its \u escape and the lone surrogate as "?", and leaves
// every other byte, valid or not, to Boost.JSON. Empty when there is nothing to rewrite.
std::optional<std::string> with_json2_strings(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool rewritten = false;
    bool in_string = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            in_string = !in_string;
        } else if (in_string && c == '\\') {
            const int unit = escape_unit(text, i);
            std::size_t length = unit >= 0 ? 6 : 2;
            if (is_high_surrogate(unit) && is_low_surrogate(escape_unit(text, i + 6))) {
                length = 12;
            } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
                out += '?';
                rewritten = true;
                i += 6;
                continue;
            }
            length = std::min(length, text.size() - i);
            out.append(text.substr(i, length));
            i += length;
            continue;
        } else if (in_string && static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r') {
            out += "\\u00";
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
            rewritten = true;
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    if (!rewritten) return std::nullopt;
    return out;
}

}  // namespace

std::optional<boost::json::value> read_json(std::string_view utf8, Utf8 trust, json::storage_ptr storage) {
    if (auto value = read_strict(utf8, trust, storage)) return value;
    // Strict JSON never holds what the rewrite changes, so only a text that failed is looked at
    // again, and the common case pays nothing for it.
    if (auto rewritten = with_json2_strings(utf8)) return read_strict(*rewritten, trust, std::move(storage));
    return std::nullopt;
}

}  // namespace upm::script
