/*
 * Makes the foreign value with the program's own protect_for_user, under a key file in scratch, so
 * it is well formed and differs only in its key.
 */
#include "secret_forms.hpp"

#include <stdexcept>

#include "system/user_secret.hpp"

namespace upm::testing {

bool protection_uses_a_key_file() { return true; }

std::string protected_prefix() { return "enc1:"; }

std::string foreign_protected_value(const std::string& plain, const std::filesystem::path& scratch) {
    const auto value = system::protect_for_user(plain, scratch / "someone-else" / "appkey.key");
    // Throws, so that a test never goes on without a value.
    if (!value) throw std::runtime_error("cannot protect under another key file");
    return *value;
}

}  // namespace upm::testing
