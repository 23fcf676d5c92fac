#include "system/console.hpp"

#include <io.h>

namespace upm::system {

bool standard_input_is_terminal() { return ::_isatty(0) != 0; }

}  // namespace upm::system
