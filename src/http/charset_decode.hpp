#pragma once
// Decoding a body from the charset a page declares, through ICU's converter of that name.

#include <optional>
#include <string_view>

#include "text/text.hpp"

namespace upm::http {

// The body as code page 936 text, ending at the first NUL character; characters the code page
// lacks are replaced. Empty when ICU knows no converter by that name.
std::optional<Text> decode_charset(ByteView body, std::string_view charset);

}  // namespace upm::http
