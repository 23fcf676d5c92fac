#pragma once
// Conversions between our code page 936 texts and the encodings of the outside world, on ICU's
// Microsoft code page 936 table. None of them reports an error: a rejected conversion is empty.

#include <string>
#include <string_view>

#include "text/text.hpp"

namespace upm::text {

// Makes what the conversions share between threads (ICU's NFC data, made on its first use);
// a program that converts on several threads calls it once before they start.
void prepare_conversions();

// Closes the converters this thread's conversions keep (they open again when it converts once
// more). A thread that converted calls it as its last step: a converter closed by the thread's
// own end, on Windows, is closed after the threads library has let go of the thread, and ICU
// then crashes.
void release_thread_converters();

// UTF-16LE bytes of the text with a terminating zero code unit (none when drop_terminator, and
// an empty array for the empty text).
Bytes gbk_to_utf16(std::string_view text, bool drop_terminator = false);
// Code units up to the first zero one; an odd last byte is ignored; precomposes first.
Text utf16_to_gbk(ByteView utf16le);
// Malformed UTF-8 becomes U+FFFD before encoding; the text ends at the first NUL.
Text utf8_to_gbk(ByteView utf8);
Text utf8_to_gbk(std::string_view utf8);

// Boundary conversions for the libraries that speak UTF-8 (JSON, PCRE2, file names, curl) and
// UTF-16 (Qt). Characters code page 936 lacks are replaced as the code page's encoder does.
std::string gbk_to_utf8(std::string_view text);
// Whether the bytes are well-formed UTF-8 (a NUL counts as a character).
bool is_valid_utf8(std::string_view bytes);
std::u16string gbk_to_u16(std::string_view text);
Text u16_to_gbk(std::u16string_view text);

}  // namespace upm::text
