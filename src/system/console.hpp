#pragma once
// The console the program was started from: whether a person can be asked there.

namespace upm::system {

// True when standard input is a terminal (a person can answer a question), false for a pipe, a
// file or nothing.
bool standard_input_is_terminal();

}  // namespace upm::system
