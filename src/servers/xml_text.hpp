#pragma once
// The five predefined XML references, the only markup the plugin-manager file's values carry.

#include <string_view>

#include "text/text.hpp"

namespace upm::servers {

// & < > " ' as &amp; &lt; &gt; &quot; &apos;; every other byte as it is.
Text xml_escape(std::string_view value);
// The reverse, in one pass from the left (so "&amp;lt;" gives "&lt;"); any other '&' stays.
Text xml_unescape(std::string_view value);

}  // namespace upm::servers
