#pragma once
// Strict JSON text (RFC 8259, UTF-8) to a document tree.

#include <boost/json/value.hpp>
#include <optional>
#include <string_view>

namespace upm::script {

// Nesting deeper than this is refused, so deep input fails cleanly instead of exhausting the stack
// of the writer and of the tree's destructor.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Empty when the text is not one JSON value (surrounding white space allowed).
std::optional<boost::json::value> read_json(std::string_view utf8);

}  // namespace upm::script
