#include "system/console.hpp"

#include <unistd.h>

namespace upm::system {

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace upm::system
