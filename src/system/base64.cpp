/*
 * Wraps libsodium's Base64 coder, which works on caller-sized buffers, in strings and vectors.
 */
#include "system/base64.hpp"

#include <sodium.h>

namespace upm::system {

std::string to_base64(const unsigned char* bytes, std::size_t size) {
    // The length counts the NUL: 3 bytes need 5, of which 4 are kept.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the encoder's terminating NUL
    return out;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
    // Rounded up, so even an empty text gets a buffer.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder can succeed after stopping early, so the end must be
    // compared too.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace upm::system
