#pragma once
// The process's environment, as text the program can name files by.

#include <string>

namespace upm::system {

// The variable's value as UTF-8, empty when it is unset: on POSIX its bytes as they are, on
// Windows read from the UTF-16 environment, so that a value the system's narrow code page lacks
// (a Chinese folder on an English system) arrives whole. The name is ASCII.
std::string environment_variable(const char* name);

}  // namespace upm::system
