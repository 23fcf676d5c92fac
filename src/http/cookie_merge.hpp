#pragma once
// Merging the cookies a request sent with the ones its response set, into the text for the next
// request: the response's cookies first, then the old ones it did not name; "=deleted" items go.

#include "text/text.hpp"

namespace upm::http {

// Both arguments are written: old_cookies receives the merged text (also the result),
// new_cookies its own form with every blank removed.
Text merge_cookie_texts(Text& old_cookies, Text& new_cookies);

}  // namespace upm::http
