/*
 * Encodes catalogue texts for display; a NUL would end one early.
 */
#include "text/messages.hpp"

#include "text/encoding.hpp"

namespace upm::text {

Text message(std::string_view catalogue_text) { return utf8_to_gbk(catalogue_text); }

}  // namespace upm::text
