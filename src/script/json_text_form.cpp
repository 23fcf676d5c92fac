/*
 * Serializes a document tree to compact JSON by one depth-first walk that appends to a single
 * string. json_text owns that string and append_value recurses through arrays and objects, handing
 * string values and member keys alike to append_string. There each character is decoded only to
 * decide whether it needs an escape; otherwise its original bytes are copied. Numbers must be
 * doubles, because an integer kind is taken as a place without a value.
 */
#include "script/json_text_form.hpp"

#include "script/json_number.hpp"
#include "script/json_value.hpp"

namespace upm::script {

namespace {

namespace json = boost::json;

// json2 escapes these as well as the C0 controls, so the text survives transports that drop or
// reinterpret invisible and format characters.
bool escaped_by_json2(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
           c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF);
}

// Code point of the (valid) UTF-8 sequence at s[i]; its length goes to length.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t& length) {
    // Each later branch needs more bytes left, so a sequence cut off by the end of the text falls
    // through to the fallback instead of reading past it.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0 && i + 1 < s.size()) {
        length = 2;
        return static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F));
    }
    if (lead < 0xF0 && i + 2 < s.size()) {
        length = 3;
        return static_cast<char32_t>(((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    }
    if (i + 3 < s.size()) {
        length = 4;
        return static_cast<char32_t>(((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                                     (byte(3) & 0x3F));
    }
    length = 1;
    return 0xFFFD;
}

void append_escape(std::string& out, char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}

void append_string(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t length = 1;
        char32_t c = decode_utf8(s, i, length);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (escaped_by_json2(c)) {
            append_escape(out, c);
        } else {
            out.append(s.substr(i, length));
        }
        i += length;
    }
    out.push_back('"');
}

// Recursion goes one call deeper per nesting level, so stack use grows with the depth of the tree.
void append_value(std::string& out, const json::value& value) {
    switch (value.kind()) {
    case json::kind::null: out += "null"; return;
    case json::kind::bool_: out += value.get_bool() ? "true" : "false"; return;
    case json::kind::double_: out += ecmascript_number_text(value.get_double()); return;
    case json::kind::string: append_string(out, value.get_string()); return;
    case json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.get_array()) {
            if (!first) out.push_back(',');
            first = false;
            // The place must still be written, or later elements would shift: 1, hole, 3 gives
            // [1,null,3].
            if (is_hole(element))
                out += "null";
            else
                append_value(out, element);
        }
        out.push_back(']');
        return;
    }
    case json::kind::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& member : value.get_object()) {
            // Skipped before the comma logic, so a leading hole leaves no stray comma.
            if (is_hole(member.value())) continue;
            if (!first) out.push_back(',');
            first = false;
            append_string(out, member.key());
            out.push_back(':');
            append_value(out, member.value());
        }
        out.push_back('}');
        return;
    }
    default: out += "null"; return;  // a place without a value, written as json2 writes it
    }
}

}  // namespace

std::string json_text(const boost::json::value& value) {
    std::string out;
    append_value(out, value);
    return out;
}

}  // namespace upm::script
