#include "service/plugin_views.hpp"

#include "text/encoding.hpp"
#include "text/messages.hpp"

namespace upm::service {

namespace {

// "否" as the service writes isexpire for a membership that has not ended.
constexpr std::string_view kNotExpired = "\xB7\xF1";

bool is_blank_or_control(char16_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::optional<Text> lost_key_message(const Account& account) {
    if (account.app_key_lost) return text::message(messages::app_key_lost);
    return std::nullopt;
}

std::optional<Text> missing_account_message(const Account& account) {
    if (account.app_key_lost) return lost_key_message(account);
    if (account.app_id.empty() || account.app_key.empty()) return text::message(messages::account_missing);
    return std::nullopt;
}

bool is_paid(const Text& price) { return text::integer_value(price) > 0; }

Text plugin_type(const Text& price) {
    return text::message(is_paid(price) ? messages::plugin_paid : messages::plugin_free);
}

PluginCounts count_plugins(const std::vector<PluginEntry>& plugins) {
    PluginCounts counts;
    for (const auto& plugin : plugins) ++(is_paid(plugin.price) ? counts.paid : counts.free);
    return counts;
}

bool membership_active(const MembershipInfo& info) { return info.isexpire == kNotExpired; }

Text membership_caption(const MembershipInfo& info) {
    if (membership_active(info)) {
        return text::replace_pairs(info.end_time, {{"T", " "}});
    }
    return text::message(messages::membership_none);
}

std::optional<Text> reload_command(const Text& plugin_id) {
    if (plugin_id.empty()) return std::nullopt;
    // Code page 936 never uses bytes below 0x40 inside a double-byte character, so a blank or
    // control byte is one whatever the conversion makes of the bytes around it.
    for (const char byte : plugin_id) {
        const auto b = static_cast<unsigned char>(byte);
        if (b <= 0x20 || b == 0x7F) return std::nullopt;
    }
    for (const char16_t c : text::gbk_to_u16(plugin_id)) {
        if (is_blank_or_control(c)) return std::nullopt;
    }
    return "/tovreload plugin " + plugin_id;
}

}  // namespace upm::service
