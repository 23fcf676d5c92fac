#pragma once
// What the account-key storage tests of both systems share: one user's configuration folder and
// the settings file's account section.

#include <filesystem>
#include <string>

#include "app/secret_protection.hpp"
#include "environment.hpp"
#include "temp_dir.hpp"

namespace upm::app::secret_storage_test {

inline const std::string kAccountSection = "[\xD5\xCB\xBB\xA7\xD0\xC5\xCF\xA2]\r\n";  // [账户信息]
inline constexpr const char* kPlainKey = "PlainKeyText-3141";

// One user's configuration folder for the lifetime of the object.
class UserConfig {
public:
    std::filesystem::path key_file() const { return default_key_file(); }
    const std::filesystem::path& home() const { return home_.path(); }

private:
    upm::testing::TempDir home_;
    upm::testing::ScopedVariable xdg_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
};

// Every byte the settings folder holds, temporary leftovers included.
inline std::string everything_in(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) all += upm::testing::TempDir::read(entry.path());
    return all;
}

}  // namespace upm::app::secret_storage_test
