#include "text/encoding.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "text/ascii_runs.hpp"
#include "text/icu_converter.hpp"

namespace upm::text {

namespace {

// Windows' table-driven encoder works on UTF-16 code units, so a character outside the BMP that
// code page 936 lacks comes out as one default character per unit ("??"), as does each unpaired
// surrogate.
void default_char_per_unit(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t length, UChar32,
                           UConverterCallbackReason reason, UErrorCode* error) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*error); ++i) ucnv_cbFromUWriteBytes(args, "?", 1, 0, error);
}

ConverterPtr open_code_page_936() {
    ConverterPtr converter = open_converter("windows-936-2000");
    if (!converter) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    // Fallback mappings are Microsoft's best-fit substitutes (for example U+00A5 -> A3 A4).
    ucnv_setFallback(converter.get(), true);
    ucnv_setFromUCallBack(converter.get(), default_char_per_unit, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) return nullptr;
    return converter;
}

// Opening a converter doubles the cost of a short conversion, and a converter must not be
// shared between threads, so each thread keeps its own, opened at its first use and closed by
// release_thread_converters or when the thread ends.
thread_local ConverterPtr t_code_page_936;
thread_local bool t_code_page_936_opened = false;
thread_local ConverterPtr t_utf8;
thread_local bool t_utf8_opened = false;

UConverter* code_page_936() {
    if (!t_code_page_936_opened) {
        t_code_page_936 = open_code_page_936();
        t_code_page_936_opened = true;
    }
    return t_code_page_936.get();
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

// ASCII gaps shorter than this stay inside the stretch handed to ICU: a call costs more than
// converting a few ASCII bytes.
constexpr std::size_t kShortAsciiGap = 32;

// The end of the stretch for ICU that starts with the byte at start (0x80 or above). It takes in
// the byte after each run of high bytes, since in code page 936 that may be a trail byte; wherever
// it ends, the character before it has ended as well, so converting the stretch on its own gives
// what converting the whole text gives there. (A UTF-8 sequence never holds an ASCII byte.)
std::size_t stretch_end(std::string_view text, std::size_t start) {
    std::size_t end = start;
    for (;;) {
        end = next_ascii_byte(text, end);
        if (end == text.size()) return end;
        ++end;
        const std::size_t limit = std::min(text.size(), end + kShortAsciiGap);
        const std::size_t next = next_high_byte(text.substr(0, limit), end);
        if (next == limit) return end;
        end = next;
    }
}

// Converts each stretch with convert(stretch, out), which appends; copies ASCII in between.
template <typename Convert>
bool convert_stretches(std::string_view text, std::string& out, Convert convert) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t ascii_start = i;
        i = next_high_byte(text, i);
        out.append(text.data() + ascii_start, i - ascii_start);
        if (i == text.size()) break;
        const std::size_t end = stretch_end(text, i);
        if (!convert(text.substr(i, end - i), out)) return false;
        i = end;
    }
    return true;
}

// Short conversions use buffers on the stack; longer ones the heap.
template <typename Unit, std::size_t N>
struct Scratch {
    Unit fixed[N];
    std::basic_string<Unit> grown;
    Unit* get(std::size_t size) {
        if (size <= N) return fixed;
        grown.assign(size, Unit{});
        return grown.data();
    }
};

constexpr std::size_t kScratchUnits = 1024;

// Runs an ICU conversion into scratch of the estimated size, and once more into scratch of the
// size ICU asks for should the estimate fall short; the result's length, or -1 when ICU rejects
// the input.
template <typename Unit, std::size_t N, typename Convert>
int32_t icu_convert_into(Scratch<Unit, N>& scratch, Unit*& data, std::size_t estimate, Convert convert) {
    data = scratch.get(estimate);
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = convert(data, icu_length(estimate), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        data = scratch.get(static_cast<std::size_t>(length));
        error = U_ZERO_ERROR;
        length = convert(data, length, &error);
    }
    return U_FAILURE(error) ? -1 : length;
}

// Code page 936 bytes to UTF-8, appended to out.
bool append_936_as_utf8(UConverter* converter, std::string_view bytes, std::string& out) {
    Scratch<UChar, kScratchUnits> unit_scratch;
    UChar* units = nullptr;
    // A byte yields at most one UTF-16 unit.
    const int32_t unit_count =
        icu_convert_into(unit_scratch, units, bytes.size(), [&](UChar* dest, int32_t capacity, UErrorCode* error) {
            return ucnv_toUChars(converter, dest, capacity, bytes.data(), icu_length(bytes.size()), error);
        });
    if (unit_count < 0) return false;
    Scratch<char, kScratchUnits * 3> byte_scratch;
    char* utf8 = nullptr;
    const int32_t length =
        icu_convert_into(byte_scratch, utf8, static_cast<std::size_t>(unit_count) * 3,
                         [&](char* dest, int32_t capacity, UErrorCode* error) {
                             int32_t written = 0;
                             u_strToUTF8WithSub(dest, capacity, &written, units, unit_count, 0xFFFD, nullptr, error);
                             return written;
                         });
    if (length < 0) return false;
    out.append(utf8, static_cast<std::size_t>(length));
    return true;
}

UConverter* utf8_converter() {
    if (!t_utf8_opened) {
        t_utf8 = open_converter("UTF-8");
        t_utf8_opened = true;
    }
    return t_utf8.get();
}

// UTF-8 (malformed sequences as U+FFFD) to code page 936 bytes, appended to out. ICU goes from
// UTF-8 to the code page directly, twice as fast as through a UTF-16 string of our own.
bool append_utf8_as_936(UConverter* converter, std::string_view utf8, std::string& out) {
    UConverter* source = utf8_converter();
    if (!source) return false;
    UChar pivot[kScratchUnits];
    UChar* pivot_source = pivot;
    UChar* pivot_target = pivot;
    char buffer[kScratchUnits * 2];
    const char* next = utf8.data();
    const char* const limit = utf8.data() + utf8.size();
    bool reset = true;
    for (;;) {
        char* target = buffer;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_convertEx(converter, source, &target, buffer + sizeof buffer, &next, limit, pivot, &pivot_source,
                       &pivot_target, pivot + kScratchUnits, reset, true, &error);
        out.append(buffer, static_cast<std::size_t>(target - buffer));
        if (error != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(error);
        reset = false;
    }
}

std::u16string decode_936(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    UConverter* converter = code_page_936();
    if (text.empty() || !converter) return {};
    // A byte yields at most one UTF-16 unit.
    return icu_convert<std::u16string>(text.size(), text.size(), [&](UChar* out, int32_t capacity, UErrorCode* error) {
        return ucnv_toUChars(converter, out, capacity, text.data(), icu_length(text.size()), error);
    });
}

Text encode_936(std::u16string_view units) {
    UConverter* converter = code_page_936();
    if (units.empty() || !converter) return {};
    // A UTF-16 unit yields at most two bytes.
    return cut_at_nul(
        icu_convert<std::string>(units.size(), units.size() * 2, [&](char* out, int32_t capacity, UErrorCode* error) {
            return ucnv_fromUChars(converter, out, capacity, units.data(), icu_length(units.size()), error);
        }));
}

struct SetClose {
    void operator()(USet* set) const { uset_close(set); }
};
// The encoder's repertoire, for this thread as its converter is.
thread_local std::unique_ptr<USet, SetClose> t_repertoire;

// Whether the encoder has a byte sequence for c, its own or a best-fit one.
bool code_page_936_holds(UChar32 c) {
    if (!t_repertoire) {
        t_repertoire.reset(uset_openEmpty());
        UErrorCode error = U_ZERO_ERROR;
        if (UConverter* converter = code_page_936())
            ucnv_getUnicodeSet(converter, t_repertoire.get(), UCNV_ROUNDTRIP_AND_FALLBACK_SET, &error);
    }
    return uset_contains(t_repertoire.get(), c);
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
            const UChar32 composed = nfc->hasBoundaryBefore(next) ? U_SENTINEL : nfc->composePair(c, next);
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

void prepare_conversions() {
    // ICU makes the normaliser on the first call and publishes it with its own atomics, which
    // ThreadSanitizer cannot see into (ICU is not built for it): two first calls at once show
    // as a race on the object's construction.
    UErrorCode error = U_ZERO_ERROR;
    icu::Normalizer2::getNFCInstance(error);
}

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
    UConverter* converter = code_page_936();
    if (utf8.empty() || !converter || utf8.size() > static_cast<std::size_t>(INT32_MAX / 4)) return {};
    Text out;
    out.reserve(utf8.size());
    const bool converted = convert_stretches(utf8, out, [&](std::string_view stretch, std::string& to) {
        return append_utf8_as_936(converter, stretch, to);
    });
    if (!converted) return {};
    // A text ends at the first NUL the encoder writes.
    if (auto nul = out.find('\0'); nul != Text::npos) out.resize(nul);
    return out;
}

std::string gbk_to_utf8(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    UConverter* converter = code_page_936();
    if (text.empty() || !converter || text.size() > static_cast<std::size_t>(INT32_MAX / 4)) return {};
    std::string out;
    // Chinese text grows by half (two bytes become three), ASCII stays.
    out.reserve(text.size() + text.size() / 2);
    const bool converted = convert_stretches(text, out, [&](std::string_view stretch, std::string& to) {
        return append_936_as_utf8(converter, stretch, to);
    });
    if (!converted) return {};
    return out;
}

std::u16string gbk_to_u16(std::string_view text) { return decode_936(text); }

Text u16_to_gbk(std::u16string_view text) {
    text = text.substr(0, text.find(u'\0'));
    if (text.empty()) return {};
    return encode_936(precompose(text));
}

bool is_valid_utf8(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    // Measuring alone still checks every sequence: ill-formed input fails with U_INVALID_CHAR_FOUND.
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), icu_length(bytes.size()), &error);
    return error == U_BUFFER_OVERFLOW_ERROR || error == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(error);
}

void release_thread_converters() {
    t_repertoire.reset();
    t_code_page_936.reset();
    t_code_page_936_opened = false;
    t_utf8.reset();
    t_utf8_opened = false;
}

}  // namespace upm::text
