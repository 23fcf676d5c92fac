#pragma once
// Base64 as the stored APPKEY forms carry it, straight from libsodium: the tests read and make
// those forms without going through the program's own coder.

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace upm::testing {

inline std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

inline std::vector<unsigned char> unbase64(const std::string& text) {
    std::vector<unsigned char> out(text.size());
    std::size_t len = 0;
    EXPECT_EQ(sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    out.resize(len);
    return out;
}

}  // namespace upm::testing
