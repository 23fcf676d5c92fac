#pragma once
// Windows only: the user's data protection called directly (CryptProtectData and
// CryptUnprotectData), to make and open values independently of the program's own code.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upm::testing {

// The protected blob; empty when the system refused. With entropy, only a call that gives the
// same entropy opens it again.
std::vector<unsigned char> protect_data(std::string_view plain, std::string_view entropy = {});
std::optional<std::string> unprotect_data(const std::vector<unsigned char>& blob);

}  // namespace upm::testing
