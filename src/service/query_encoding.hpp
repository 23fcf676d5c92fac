#pragma once
// Query values of the plugin service's URLs.

#include <string_view>

#include "text/text.hpp"

namespace upm::service {

// The value's bytes in UTF-8 with every byte outside A-Z a-z 0-9 - . _ ~ = written as %XX
// (upper-case hex), so a value can neither end its pair early nor add a pair of its own.
Text encode_query_value(std::string_view value);

}  // namespace upm::service
