// APPKEY protection on Windows: "dpapi1:" + base64 of what the user's data protection makes of
// the key, opened by that and nothing else; no key file exists.

#include "app/secret_protection.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data_protection.hpp"
#include "sodium_base64.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;

using upm::testing::base64;
using upm::testing::unbase64;

class UserDataProtection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }
    upm::testing::TempDir tmp_;
    fs::path key_file_ = tmp_ / "xdg/unturned-plugin-manager/appkey.key";
};

TEST_F(UserDataProtection, TheValueIsTheSystemsProtectedBlobInBase64) {
    // Ours opens with the system's call alone.
    const auto stored = protect_secret("secret-42 \xd6\xd0", key_file_);
    ASSERT_TRUE(stored.has_value());
    ASSERT_TRUE(stored->starts_with("dpapi1:"));
    EXPECT_EQ(upm::testing::unprotect_data(unbase64(stored->substr(7))), "secret-42 \xd6\xd0");

    // And one another copy of the program wrote, made here with the system's call, opens in ours.
    const auto blob = upm::testing::protect_data("other");
    ASSERT_FALSE(blob.empty());
    EXPECT_EQ(unprotect_secret("dpapi1:" + base64(blob), key_file_), "other");
}

TEST_F(UserDataProtection, NoKeyFileIsReadOrMade) {
    EXPECT_EQ(default_key_file(), fs::path());
    ASSERT_TRUE(protect_secret("k", key_file_).has_value());
    ASSERT_TRUE(protect_secret("k", fs::path()).has_value()) << "no key file is needed";
    EXPECT_FALSE(fs::exists(tmp_ / "xdg"));
}

// A value the POSIX build stored under its key file cannot open here: no key (D22), never the
// value's own text taken as the key.
TEST_F(UserDataProtection, AValueProtectedByTheKeyFileIsNoKeyHere) {
    std::vector<unsigned char> box(24 + 16 + 9);
    randombytes_buf(box.data(), box.size());
    const Text values[] = {"enc1:" + base64(box), "enc1:", "enc1:QUJD"};
    for (const auto& value : values) {
        SCOPED_TRACE(value);
        EXPECT_EQ(unprotect_secret(value, key_file_), std::nullopt);
    }
}

}  // namespace
}  // namespace upm::app
