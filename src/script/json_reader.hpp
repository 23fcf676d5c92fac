#pragma once
// JSON text (RFC 8259, UTF-8) to a document tree, taking inside strings the two things json2's
// parse also takes: a raw control character other than CR and LF, and a lone surrogate escape
// (read as "?"). Nothing else beyond JSON: no trailing commas, elisions or comments.

#include <boost/json/value.hpp>
#include <optional>
#include <string_view>

namespace upm::script {

// Nesting deeper than this is refused, so deep input fails cleanly instead of exhausting the stack
// of the writer and of the tree's destructor.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// How far the reader can trust the bytes to be UTF-8.
enum class Utf8 {
    unchecked,  // from outside: malformed UTF-8 makes the text not JSON
    valid,      // made by this program's conversions, which only ever write valid UTF-8
};

// Empty when the text is not one JSON value (surrounding white space allowed). The tree's memory
// comes from storage (by default the heap).
std::optional<boost::json::value> read_json(std::string_view utf8, Utf8 trust = Utf8::unchecked,
                                            boost::json::storage_ptr storage = {});

}  // namespace upm::script
