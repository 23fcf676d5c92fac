#include "service/plugin_views.hpp"

#include "service/gbk_literal.hpp"
#include "text/encoding.hpp"

namespace upm::service {

namespace {

bool is_blank_or_control(char16_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::optional<Text> missing_account_message(const Account& account) {
    if (account.app_id.empty() || account.app_key.empty()) return gbk("请先填写APPID和APPKEY");
    return std::nullopt;
}

bool is_paid(const Text& price) { return text::integer_value(price) > 0; }

Text plugin_type(const Text& price) { return is_paid(price) ? Text("VIP") : gbk("免费"); }

Text membership_caption(const MembershipInfo& info) {
    if (info.isexpire == gbk("否")) {
        return text::replace_pairs(info.end_time, {{"T", " "}});
    }
    return gbk("已到期/未开通");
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
