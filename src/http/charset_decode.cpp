/*
 * Decodes a body to UTF-16 with the named ICU converter, doubling the buffer until everything
 * fits, then re-encodes the part before the first NUL.
 */
#include "http/charset_decode.hpp"

#include <unicode/ucnv.h>

#include <memory>
#include <string>

#include "text/encoding.hpp"
#include "text/icu_converter.hpp"

namespace upm::http {
std::optional<Text> decode_charset(ByteView body, std::string_view charset) {
    // ICU opens its default converter for an empty name; a page never means that.
    if (charset.empty()) return std::nullopt;
    const std::string name(charset);
    const text::ConverterPtr converter = text::open_converter(name.c_str());
    if (!converter) return std::nullopt;

    std::u16string decoded(body.size() + 16, u'\0');
    const char* source = reinterpret_cast<const char*>(body.data());
    const char* const source_end = source + body.size();
    std::size_t filled = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        // Taken afresh each round, since the resize below may move the buffer; source and the
        // converter keep their place, so decoding resumes where it stopped.
        UChar* const start = reinterpret_cast<UChar*>(decoded.data());
        UChar* target = start + filled;
        // ICU returns at once when handed a failure status, so the last round's overflow must be
        // cleared.
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, start + decoded.size(), &source, source_end, nullptr, true, &status);
        filled = static_cast<std::size_t>(target - start);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        decoded.resize(decoded.size() * 2);
    }
    if (U_FAILURE(status)) return std::nullopt;
    decoded.resize(filled);

    const std::size_t nul = decoded.find(u'\0');
    if (nul != std::u16string::npos) decoded.resize(nul);
    return text::u16_to_gbk(decoded);
}

}  // namespace upm::http
