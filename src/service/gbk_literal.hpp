#pragma once
// Our source files are UTF-8 while every Text holds code page 936: the program's own Chinese
// texts are converted once, where they are used.

#include <string_view>

#include "text/encoding.hpp"

namespace upm::service {

inline Text gbk(std::string_view utf8) { return text::utf8_to_gbk(utf8); }

}  // namespace upm::service
