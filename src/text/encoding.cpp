#include "text/encoding.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <memory>

namespace upm::text {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Windows' table-driven encoder works on UTF-16 code units, so a character outside the BMP that
// code page 936 lacks comes out as one default character per unit ("??"), as does each unpaired
// surrogate.
void default_char_per_unit(const void*, UConverterFromUnicodeArgs* args, const UChar*,
                           int32_t length, UChar32, UConverterCallbackReason reason,
                           UErrorCode* error) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*error); ++i)
        ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

ConverterPtr open_code_page_936() {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open("windows-936-2000", &error));
    if (U_FAILURE(error)) return nullptr;
    // Fallback mappings are Microsoft's best-fit substitutes (for example U+00A5 -> A3 A4).
    ucnv_setFallback(converter.get(), true);
    ucnv_setFromUCallBack(converter.get(), default_char_per_unit, nullptr, nullptr, nullptr,
                          &error);
    if (U_FAILURE(error)) return nullptr;
    return converter;
}

// Opening a converter doubles the cost of a short conversion, and a converter must not be
// shared between threads, so each thread keeps its own.
UConverter* code_page_936() {
    thread_local const ConverterPtr converter = open_code_page_936();
    return converter.get();
}

Text cut_at_nul(std::string_view bytes) { return Text(bytes.substr(0, bytes.find('\0'))); }

int32_t icu_length(std::size_t size) { return static_cast<int32_t>(size); }

// Runs an ICU conversion into a buffer of the estimated size, and once more into one of the
// size ICU asks for should the estimate fall short. Empty when ICU rejects the input, or when
// it is too long for ICU's 32-bit lengths.
template <typename String, typename Convert>
String icu_convert(std::size_t input_size, std::size_t estimate, Convert convert) {
    if (input_size > static_cast<std::size_t>(INT32_MAX / 4)) return {};
    String out(estimate, typename String::value_type{});
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = convert(out.data(), icu_length(out.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), typename String::value_type{});
        error = U_ZERO_ERROR;
        length = convert(out.data(), length, &error);
    }
    if (U_FAILURE(error)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string decode_936(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    UConverter* converter = code_page_936();
    if (text.empty() || !converter) return {};
    // A byte yields at most one UTF-16 unit.
    return icu_convert<std::u16string>(
        text.size(), text.size(), [&](UChar* out, int32_t capacity, UErrorCode* error) {
            return ucnv_toUChars(converter, out, capacity, text.data(), icu_length(text.size()),
                                 error);
        });
}

Text encode_936(std::u16string_view units) {
    UConverter* converter = code_page_936();
    if (units.empty() || !converter) return {};
    // A UTF-16 unit yields at most two bytes.
    return cut_at_nul(icu_convert<std::string>(
        units.size(), units.size() * 2, [&](char* out, int32_t capacity, UErrorCode* error) {
            return ucnv_fromUChars(converter, out, capacity, units.data(), icu_length(units.size()),
                                   error);
        }));
}

// Whether the encoder has a byte sequence for c, its own or a best-fit one.
bool code_page_936_holds(UChar32 c) {
    struct Repertoire {
        USet* set = uset_openEmpty();
        Repertoire() {
            UErrorCode error = U_ZERO_ERROR;
            if (UConverter* converter = code_page_936())
                ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &error);
        }
        ~Repertoire() { uset_close(set); }
        Repertoire(const Repertoire&) = delete;
        Repertoire& operator=(const Repertoire&) = delete;
    };
    thread_local const Repertoire repertoire;
    return uset_contains(repertoire.set, c);
}

void append_code_point(std::u16string& out, UChar32 c) {
    UChar buffer[U16_MAX_LENGTH];
    int32_t n = 0;
    U16_APPEND_UNSAFE(buffer, n, c);
    out.append(buffer, static_cast<std::size_t>(n));
}

// As Windows' composite check: a character and the one after it that canonically compose are
// replaced by the precomposed character when the code page has bytes for it; otherwise both
// stay and are encoded separately. Only pairs are joined, and nothing else is normalised (full
// NFC would also rewrite singletons such as the CJK compatibility ideographs code page 936 holds).
std::u16string precompose(std::u16string_view units) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error)) return std::u16string(units);
    std::u16string out;
    out.reserve(units.size());
    const auto length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units.data(), i, length, c);
        if (i < length) {
            int32_t next_index = i;
            UChar32 next;
            U16_NEXT(units.data(), next_index, length, next);
            // Most characters never join the one before; skip the pair lookup for them.
            const UChar32 composed =
                nfc->hasBoundaryBefore(next) ? U_SENTINEL : nfc->composePair(c, next);
            if (composed >= 0 && code_page_936_holds(composed)) {
                c = composed;
                i = next_index;
            }
        }
        append_code_point(out, c);
    }
    return out;
}

}  // namespace

Bytes gbk_to_utf16(std::string_view text, bool drop_terminator) {
    const std::u16string units = decode_936(text);
    if (units.empty()) return {};
    Bytes out;
    out.reserve(units.size() * 2 + 2);
    for (const char16_t unit : units) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (!drop_terminator) out.insert(out.end(), {0, 0});
    return out;
}

Text utf16_to_gbk(ByteView utf16le) {
    std::u16string units;
    units.reserve(utf16le.size() / 2);
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        const auto unit = static_cast<char16_t>(utf16le[i] | (utf16le[i + 1] << 8));
        if (unit == 0) break;
        units.push_back(unit);
    }
    return u16_to_gbk(units);
}

Text utf8_to_gbk(ByteView utf8) {
    return utf8_to_gbk(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

Text utf8_to_gbk(std::string_view utf8) {
    // What follows a NUL never reaches the text, and a NUL always ends a malformed sequence, so
    // cutting first gives the same text.
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (utf8.empty()) return {};
    const auto units = icu_convert<std::u16string>(
        utf8.size(), utf8.size(), [&](UChar* out, int32_t capacity, UErrorCode* error) {
            int32_t length = 0;
            u_strFromUTF8WithSub(out, capacity, &length, utf8.data(), icu_length(utf8.size()),
                                 0xFFFD, nullptr, error);
            return length;
        });
    return encode_936(units);
}

std::string gbk_to_utf8(std::string_view text) {
    const std::u16string units = decode_936(text);
    if (units.empty()) return {};
    return icu_convert<std::string>(
        units.size(), units.size() * 3, [&](char* out, int32_t capacity, UErrorCode* error) {
            int32_t length = 0;
            u_strToUTF8WithSub(out, capacity, &length, units.data(), icu_length(units.size()),
                               0xFFFD, nullptr, error);
            return length;
        });
}

std::u16string gbk_to_u16(std::string_view text) { return decode_936(text); }

Text u16_to_gbk(std::u16string_view text) {
    text = text.substr(0, text.find(u'\0'));
    if (text.empty()) return {};
    return encode_936(precompose(text));
}

}  // namespace upm::text
