#pragma once
// What the two plugin views show, decided without a window.

#include <optional>
#include <vector>

#include "service/account.hpp"
#include "service/plugin_entry.hpp"
#include "text/text.hpp"

namespace upm::service {

// "请先填写APPID和APPKEY" when the account is incomplete, or the lost-key message (the key must be
// typed again) when its stored key could not be unprotected; nothing otherwise.
std::optional<Text> missing_account_message(const Account& account);
// The lost-key message when the account's stored key could not be unprotected; nothing otherwise.
std::optional<Text> lost_key_message(const Account& account);

// "免费" when the integer value of the price is 0 or less, "VIP" otherwise.
Text plugin_type(const Text& price);
bool is_paid(const Text& price);

// How many of the plugins are free and how many paid, as the catalogue's two counts show them.
struct PluginCounts {
    int free = 0;
    int paid = 0;
    bool operator==(const PluginCounts&) const = default;
};
PluginCounts count_plugins(const std::vector<PluginEntry>& plugins);

// The membership runs when isexpire is exactly "否".
bool membership_active(const MembershipInfo& info);
// The end date with "T" turned into a blank while the membership runs, else "已到期/未开通".
Text membership_caption(const MembershipInfo& info);

// "/tovreload plugin " + id, only when the id is one plain token: not empty, no blank of any
// kind, no control character, no line break. A console command must not be smuggled in.
std::optional<Text> reload_command(const Text& plugin_id);

}  // namespace upm::service
