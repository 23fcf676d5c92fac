#pragma once
// The compact JSON text form a document is written in: json2's escapes (backslash-u with lower
// case hexadecimal for the characters it marks), ECMAScript number texts, non-finite numbers as
// null, array places without a value as null.

#include <boost/json/value.hpp>
#include <string>

namespace upm::script {

// UTF-8 JSON text of the value.
std::string json_text(const boost::json::value& value);

}  // namespace upm::script
