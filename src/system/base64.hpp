#pragma once
// Base64 (the original alphabet, with padding) for the stored forms of a protected secret, on
// every system: libsodium's coder.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upm::system {

std::string to_base64(const unsigned char* bytes, std::size_t size);
// Nothing when the text is not base64 through to its end.
std::optional<std::vector<unsigned char>> from_base64(std::string_view text);

}  // namespace upm::system
