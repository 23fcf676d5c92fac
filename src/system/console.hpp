#pragma once
// What the command line asks of the terminal (the console on Windows): a line typed without it
// showing, standard input read raw, UTF-8 on the screen, and its arguments as UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upm::system {

// True when standard input is a terminal (a console on Windows: a person can answer a question),
// false for a pipe, a file or nothing.
bool standard_input_is_terminal();

// One line typed at the terminal with its echo off, read up to its line break (not included) or
// max bytes, UTF-8; the prompt goes to the error output first. The terminal is given back as it
// was when the line is read, and also when the program is ended or stopped meanwhile (Ctrl-C,
// Ctrl-\, Ctrl-Z). Nothing when the input ended before anything came.
std::optional<std::string> read_terminal_line_unechoed(std::string_view prompt, std::size_t max);

// Reads at most size bytes of standard input: how many came, 0 at its end, -1 on an error.
long read_input(char* buffer, std::size_t size);

// Makes what the program writes (UTF-8) show as such on the console and go out byte for byte;
// nothing to do on POSIX.
void use_utf8_output();

// The program's arguments in UTF-8: argv as it is on POSIX, the wide command line on Windows
// (whose argv holds only what the code page can spell).
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace upm::system
