#include "script/code_page.hpp"

#include "text/ascii_runs.hpp"
#include "text/encoding.hpp"

namespace upm::script {

std::string to_utf8(std::string_view gbk) {
    if (text::is_ascii(gbk)) return std::string(gbk);
    return text::gbk_to_utf8(gbk);
}

Text to_gbk(std::string_view utf8) {
    // Every value read comes through here: the NUL is found by the library's byte search, and the
    // ASCII check eight bytes at a time.
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (text::is_ascii(utf8)) return Text(utf8);
    return text::utf8_to_gbk(utf8);
}

}  // namespace upm::script
