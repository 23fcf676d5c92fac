/*
 * Converts doubles to text in two styles and decimal text back to doubles, without keeping any
 * state. ecmascript_number_text arranges the digits and exponent from shortest_digits, while
 * windows_g13_text and round_to_13_digits both start from printf's 13 significant digits.
 * spelled_number goes the other way and takes a text only as a whole.
 */
#include "script/json_number.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace upm::script {

namespace {

// Shortest digits that read back as the number, and the decimal exponent n with
// 10^(n-1) <= |number| < 10^n.
struct ShortestDigits {
    std::string digits;
    int n = 0;
};

// Needs a finite magnitude above zero. 1234.5 is written as "1.2345e+03", which gives the digits
// "12345" and n = 4.
ShortestDigits shortest_digits(double magnitude) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    ShortestDigits out;
    auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') out.digits.push_back(c);
    int exponent = 0;
    std::string_view exp_text = text.substr(e + 1);
    // from_chars accepts a minus sign but no plus sign.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    out.n = exponent + 1;
    return out;
}

}  // namespace

std::string ecmascript_number_text(double number) {
    if (!std::isfinite(number)) return "null";
    // Negative zero ends here too and so loses its sign.
    if (number == 0) return "0";
    std::string out;
    if (number < 0) out.push_back('-');
    auto [digits, n] = shortest_digits(std::fabs(number));
    const int k = static_cast<int>(digits.size());
    // Whole numbers, filled up with zeros: 1500 has the digits "15" and n = 4, so two zeros
    // follow.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has "125" and n = 2.
        out.append(digits, 0, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.00015 has "15" and n = -3, so three zeros follow the point.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        // Exponent form for the rest: 1.5e-7 has n = -6 and 1e+21 has n = 22, each just past a
        // limit above.
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(n - 1 < 0 ? '-' : '+');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string windows_g13_text(double number) {
    if (std::isinf(number)) return number < 0 ? "-1.#INF" : "1.#INF";
    if (std::isnan(number)) return std::signbit(number) ? "-1.#IND" : "1.#QNAN";
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%.13g", number);
    std::string out(buffer, static_cast<std::size_t>(length));
    // The exponent digits start after the "e" and its sign, so "1e+20" becomes "1e+020".
    auto e = out.find('e');
    if (e == std::string::npos) return out;
    // glibc writes at least two exponent digits; the Windows runtime writes at least three.
    std::size_t digits_at = e + 2;
    while (out.size() - digits_at < 3) out.insert(digits_at, 1, '0');
    return out;
}

double round_to_13_digits(double number) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.13g", number);
    return std::strtod(buffer, nullptr);
}

std::optional<double> spelled_number(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // The sign is taken off by hand because from_chars refuses a plus; a second sign, as in "+-5",
    // fails the digit test below.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and hexadecimal forms; only decimals spell a number.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ptr != text.data() + text.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched when out of range; strtod gives infinity for "1e999"
        // and zero or a tiny number for an underflow.
        value = std::strtod(std::string(text).c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace upm::script
