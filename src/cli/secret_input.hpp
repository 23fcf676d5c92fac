#pragma once
// Secrets (the APPKEY, a server key) never come from the command line, where other users and the
// shell's history see them: one line from standard input, or typed at a prompt without echo.

#include <string_view>

#include "text/text.hpp"

namespace upm::cli {

enum class SecretStatus { Read, Closed, LineBreak };

struct SecretInput {
    SecretStatus status = SecretStatus::Closed;
    Text value;  // code page 936; only when Read
};

// On a terminal: the prompt on standard error, echo off while one line is typed. Otherwise all of
// standard input, which must be one line (one final LF or CR LF is dropped); a CR or LF left
// inside is refused, and no input at all (closed or empty) is Closed.
SecretInput read_secret(std::string_view prompt_utf8);

}  // namespace upm::cli
