// APPKEY protection as both systems give it: a stored value of this system's form that shows
// nothing of the key and comes back only for the user it was protected for.

#include "app/secret_protection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "links.hpp"
#include "secret_forms.hpp"
#include "temp_dir.hpp"

namespace upm::app {
namespace {

namespace fs = std::filesystem;
using upm::testing::protected_prefix;

class ProtectedSecret : public ::testing::Test {
protected:
    upm::testing::TempDir tmp_;
    fs::path key_file_ = tmp_ / "xdg/unturned-plugin-manager/appkey.key";
};

TEST_F(ProtectedSecret, RoundTripsWithoutShowingTheKey) {
    const Text plains[] = {"k", "0123456789abcdef", "\xd6\xd0\xce\xc4 key with blanks", std::string(5000, 'q')};
    for (const auto& plain : plains) {
        SCOPED_TRACE(plain.substr(0, 30));
        const auto stored = protect_secret(plain, key_file_);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->starts_with(protected_prefix())) << *stored;
        // A one-letter key may turn up in base64 by chance; longer ones must not show through.
        if (plain.size() >= 8) {
            EXPECT_EQ(stored->find(plain), Text::npos);
        }
        EXPECT_EQ(stored->find_first_of("\r\n"), Text::npos) << "it goes on one line of the settings file";
        EXPECT_EQ(unprotect_secret(*stored, key_file_), plain);
    }
    EXPECT_NE(*protect_secret("k", key_file_), *protect_secret("k", key_file_)) << "fresh each time";
}

// A value without the prefix is the plain key; one with it that does not unprotect here
// (another user's, cut, damaged) is no key at all, never its own text taken as the key.
TEST_F(ProtectedSecret, PlainValuesAreTheKeyAndForeignProtectedOnesNoKey) {
    const std::string prefix = protected_prefix();
    const std::string theirs = upm::testing::foreign_protected_value("their key", tmp_.path());
    ASSERT_TRUE(theirs.starts_with(prefix));
    ASSERT_TRUE(protect_secret("ours", key_file_));  // our own key exists and differs

    std::string upper_prefix = prefix;
    std::transform(upper_prefix.begin(), upper_prefix.end(), upper_prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const Text plain[] = {"plain-key", "", upper_prefix + theirs.substr(prefix.size()), " " + prefix + "QUJD"};
    for (const auto& stored : plain) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(unprotect_secret(stored, key_file_), stored);
    }
    const std::string cut = theirs.substr(0, prefix.size() + 8);
    const Text lost[] = {prefix, prefix + "not base64!", prefix + "QUJD", cut, theirs, theirs + "=="};
    for (const auto& stored : lost) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(unprotect_secret(stored, key_file_), std::nullopt);
    }
}

// A value damaged anywhere (a byte of the stored blob changed: at its start, in its middle, near
// its end) is no key.
TEST_F(ProtectedSecret, ADamagedValueIsNoKey) {
    const auto stored = protect_secret("an APPKEY of ours", key_file_);
    ASSERT_TRUE(stored.has_value());
    const std::size_t body = protected_prefix().size();
    const std::size_t middle = body + (stored->size() - body) / 2;
    bool middle_opened_under_wine = false;
    for (const std::size_t at : {body, middle, stored->size() - 8}) {
        SCOPED_TRACE(at);
        std::string damaged = *stored;
        damaged[at] = damaged[at] == 'A' ? 'B' : 'A';
        const auto opened = unprotect_secret(damaged, key_file_);
        // Wine's CryptUnprotectData checks the blob's version and signature but none of the
        // header fields in between (master key GUID, description, salt), where the middle falls.
        if (at == middle && opened && upm::testing::running_under_wine()) {
            middle_opened_under_wine = true;
            continue;
        }
        EXPECT_EQ(opened, std::nullopt);
    }
    if (middle_opened_under_wine)
        GTEST_SKIP() << "Wine's data protection does not check the blob's header fields; the start and end were checked";
}

}  // namespace
}  // namespace upm::app
