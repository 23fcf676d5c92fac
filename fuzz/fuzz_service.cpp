// The pure parts of the service client on arbitrary bytes: the signing arrangement, the digest
// rearrangement, query-value encoding and the reload command. The input is split at 0xFF 0xFE
// pairs into an arrangement text, a digest text and a value used as query value and plugin id.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/permute_digest.hpp"
#include "service/plugin_views.hpp"
#include "service/query_encoding.hpp"
#include "text/encoding.hpp"

namespace {

std::string_view take(std::string_view& rest) {
    const std::size_t cut = rest.find("\xFF\xFE");
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
    return piece;
}

void require(bool holds) {
    if (!holds) __builtin_trap();
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool safe_query_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '=';
}

void check_arrangement(std::string_view text, std::string_view digest) {
    const auto arrangement = upm::service::parse_arrangement(text);
    if (!arrangement) return;
    for (const int piece : *arrangement) require(piece >= 1 && piece <= 16);
    if (digest.size() != 32) return;
    const auto sign = upm::service::permute_digest(digest, *arrangement);
    require(sign.size() == 48);
    // Every character comes from the digest, so a hexadecimal digest gives a hexadecimal sign.
    bool digest_hex = true;
    for (const char c : digest) digest_hex = digest_hex && hex_digit(c);
    if (digest_hex)
        for (const char c : sign) require(hex_digit(c));
}

void check_encoding(std::string_view value) {
    const auto encoded = upm::service::encode_query_value(value);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            require(i + 2 < encoded.size());
            require(hex_digit(encoded[i + 1]) && hex_digit(encoded[i + 2]));
            i += 2;
            continue;
        }
        require(safe_query_char(encoded[i]));
    }
}

void check_reload_command(std::string_view id) {
    const auto command = upm::service::reload_command(upm::Text(id));
    if (!command) return;
    const std::string_view prefix = "/tovreload plugin ";
    require(command->substr(0, prefix.size()) == prefix);
    require(command->substr(prefix.size()) == id);
    for (const char16_t c : upm::text::gbk_to_u16(id)) require(c > 0x20 && c != 0x7F && c != 0x2028 && c != 0x2029);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const auto arrangement = take(rest);
    const auto digest = take(rest);
    const auto value = rest;
    check_arrangement(arrangement, digest);
    check_encoding(value);
    if (value.find('\0') == std::string_view::npos) check_reload_command(value);
    return 0;
}
