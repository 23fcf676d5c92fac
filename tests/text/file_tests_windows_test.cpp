// The case of file_tests_test that only Windows has: names are UTF-16 there, and an NTFS name may
// hold an unpaired surrogate (a name no UTF-8 can spell), which the C++ library refuses to convert.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "text/file_tests.hpp"

namespace upm::text {
namespace {

namespace fs = std::filesystem;

TEST(PathTextWindows, ANameWithAnUnpairedSurrogate) {
    const fs::path name(std::wstring{L'a', wchar_t(0xD800), L'b'});
    EXPECT_EQ(text_from_path(name), "a?b");
    EXPECT_EQ(exact_text_from_path(name), std::nullopt);
    EXPECT_EQ(utf8_from_path(name), "a\xEF\xBF\xBD"
                                    "b");
}

}  // namespace
}  // namespace upm::text
