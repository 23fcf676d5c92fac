#pragma once
// Bytes written as hexadecimal digits, upper case: percent escapes, digests, unique names.

#include <string>
#include <string_view>

namespace upm::text {

// The byte's two digits, appended to out.
void append_hex(std::string& out, unsigned char byte);

// Two digits per byte.
std::string hex_text(std::string_view bytes);

}  // namespace upm::text
