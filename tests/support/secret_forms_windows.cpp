/*
 * Makes the foreign value by protecting the text with an entropy string, then writing the blob as
 * Base64 behind the prefix. No key file is involved, so the scratch folder goes unused.
 */
#include "secret_forms.hpp"

#include <stdexcept>

#include "data_protection.hpp"
#include "system/base64.hpp"

namespace upm::testing {

bool protection_uses_a_key_file() { return false; }

std::string protected_prefix() { return "dpapi1:"; }

std::string foreign_protected_value(const std::string& plain, const std::filesystem::path&) {
    const auto blob = protect_data(plain, "known only to another user");
    if (blob.empty()) throw std::runtime_error("CryptProtectData failed");
    return protected_prefix() + system::to_base64(blob.data(), blob.size());
}

}  // namespace upm::testing
