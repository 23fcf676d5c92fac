/*
 * Carries out the plugin service's calls: catalogue, server plugins, membership, install and
 * uninstall. Each makes a sign text, has it signed, posts a URL that ends in the signature, and
 * hands the answer to a reader that fills the caller's records or shows a failure message. The
 * pending classes split this in two, starting the call when constructed and reading its answer in
 * finish(). The caller may leave during a wait, so signed_call asks context.gone() after each one
 * and then gives no answer.
 */
#include "service/service_calls.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "script/json_document.hpp"
#include "service/plugin_views.hpp"
#include "service/query_encoding.hpp"
#include "service/service_request.hpp"
#include "service/sign_request.hpp"
#include "service/sign_texts.hpp"
#include "text/encoding.hpp"
#include "text/messages.hpp"

namespace upm::service {

namespace {

// Holds a reference, so the value must outlive the call that uses the pair.
struct QueryPair {
    const char* label;  // "appid=" for the first pair, "&appkey=" after it
    const Text& value;
};

// Only values are encoded; labels bring their own separators and go in as written. The pairs
// "appid=" with 12 and "&appkey=" with a&b give "appid=12&appkey=a%26b".
Text build_url(const ServiceContext& context, const char* endpoint, std::initializer_list<QueryPair> pairs) {
    Text url = context.settings.base_url + endpoint;
    for (const auto& pair : pairs) url += pair.label + encode_query_value(pair.value);
    return url;
}

// The answer of a signed call; nothing when the call did not go out for a reason already shown,
// or its caller is gone. A /sort request that gave nothing to sign ends the call: its answer is
// then only the reason.
std::optional<ServiceAnswer> signed_call(const ServiceContext& context, const Text& sign_text, const char* endpoint,
                                         std::initializer_list<QueryPair> unsigned_pairs) {
    Signing signing = sign_request(context, sign_text);
    if (context.gone()) return std::nullopt;
    // Without a signature there are two cases: no sort_failure means there is nothing left to
    // report, while a sort_failure is returned as an answer so that the reader shows its usual
    // failure message with that reason.
    if (!signing.sign) {
        if (signing.sort_failure.empty()) return std::nullopt;
        ServiceAnswer ended;
        ended.failure = std::move(signing.sort_failure);
        return ended;
    }
    Text url = build_url(context, endpoint, unsigned_pairs);
    // The signature is encoded like any other value and is added last, after the pairs the caller
    // gave.
    url += "&sign=" + encode_query_value(*signing.sign);
    ServiceAnswer answer = post_service_request(context, url);
    if (context.gone()) return std::nullopt;
    return answer;
}

// A key protected under another user's key is never sent (and never signed into a call): the
// user is told to type it again instead.
bool key_lost(const ServiceContext& context) {
    // Shows the message itself, so a caller only has to return when this is true.
    const auto message = lost_key_message(context.account);
    if (message) context.ui.show_message(*message, MessageIcon::None);
    return message.has_value();
}

// Which members of each "PluginList" element a caller wants.
enum class Fields {
    listed,       // id, pluginName and price: what the catalogue list shows
    all,          // every member of the catalogue's records
    with_enable,  // every member, and "enable" of the server's plugins
};

void read_plugin_list(const ServiceAnswer& answer, Fields fields, UserInterface& ui, std::vector<PluginEntry>& list) {
    script::JsonDocument document;
    // Converted before parsing, so the texts read from the document are already in code page 936.
    document.parse(text::utf8_to_gbk(std::string_view(answer.body)));
    if (document.get_text("code") != "200") {
        ui.show_message(text::message(messages::catalogue_failed), MessageIcon::None,
                        reason_for_answer(answer, AnswerForm::json));
        return;
    }
    const int count = document.get_count("PluginList");
    // The clamp matters: a negative count cast to size_t would ask for an enormous reserve. The
    // records are appended, so what the list already holds is counted in.
    list.reserve(list.size() + static_cast<std::size_t>(std::max(count, 0)));
    // One path buffer for every read: "PluginList[" index "]." member, rewritten in place.
    std::string path = "PluginList[";
    const std::size_t head = path.size();
    for (int i = 0; i < count; ++i) {
        path.resize(head);
        // Room for any 32-bit int, which needs at most 11 characters with its sign. to_chars
        // writes no terminator, hence the append up to end.
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
        path.append(digits, end);
        path += "].";
        const std::size_t stem = path.size();
        // Cuts the path back to its stem before adding the name. For i = 2 the stem is
        // "PluginList[2]." and the reads use "PluginList[2].id", then "PluginList[2].price" and so
        // on.
        const auto member = [&](std::string_view name) {
            path.resize(stem);
            path += name;
            return document.get_text(path);
        };
        // The reference holds for this pass only, since the next emplace_back may move the
        // records.
        PluginEntry& entry = list.emplace_back();
        entry.id = member("id");
        entry.price = member("price");
        entry.pluginName = member("pluginName");
        // The remaining members keep their defaults, which spares the listing two lookups for each
        // record.
        if (fields == Fields::listed) continue;
        entry.author = member("author");
        entry.describe = member("describe");
        if (fields == Fields::with_enable) entry.enable = member("enable");
    }
}

// Success is code "0" here, not the "200" of the plugin list. On failure info is left as it was.
void read_membership(const ServiceAnswer& answer, UserInterface& ui, MembershipInfo& info) {
    script::JsonDocument document;
    document.parse(text::utf8_to_gbk(std::string_view(answer.body)));
    if (document.get_text("code") != "0") {
        ui.show_message(text::message(messages::membership_failed), MessageIcon::None,
                        reason_for_answer(answer, AnswerForm::json));
        return;
    }
    // Only the first element of "data" is read.
    info.isexpire = document.get_text("data[0].isexpire");
    info.end_time = document.get_text("data[0].end_time");
}

// Nothing gives the program a user id: the install request sends the parameter empty.
const Text kNoUserId;

// The whole body is compared, so "0000" with a line break after it would count as failure.
bool change_succeeded(const Text& answer) { return answer == "0000" || answer == "0001"; }

// The change requests answer with a bare code and not JSON, hence AnswerForm::plain for the
// reason.
bool report_change(const ServiceContext& context, const ServiceAnswer& answer, std::string_view success,
                   std::string_view failure) {
    if (change_succeeded(text::utf8_to_gbk(std::string_view(answer.body)))) {
        context.ui.show_message(text::message(success), MessageIcon::Information);
        return true;
    }
    context.ui.show_message(text::message(failure), MessageIcon::Error, reason_for_answer(answer, AnswerForm::plain));
    return false;
}

void fetch_catalogue(const ServiceContext& context, Fields fields, std::vector<PluginEntry>& list) {
    // Must come before signing, because the key goes into the sign text as well as the URL.
    if (key_lost(context)) return;
    const auto& a = context.account;
    const auto answer = signed_call(context, account_sign_text(a.app_id, a.app_key), "/getEPlugin?",
                                    {{"appid=", a.app_id}, {"&appkey=", a.app_key}});
    if (answer) read_plugin_list(*answer, fields, context.ui, list);
}

}  // namespace

void fetch_plugin_catalogue(const ServiceContext& context, std::vector<PluginEntry>& list) {
    fetch_catalogue(context, Fields::all, list);
}

void fetch_catalogue_listing(const ServiceContext& context, std::vector<PluginEntry>& list) {
    fetch_catalogue(context, Fields::listed, list);
}

// Uses the catalogue's endpoint; the added server key, in both the sign text and the query, makes
// it this server's list. Only here is "enable" read.
void fetch_server_plugins(const ServiceContext& context, const Text& server_key, std::vector<PluginEntry>& list) {
    if (key_lost(context)) return;
    const auto& a = context.account;
    const auto answer = signed_call(context, server_plugins_sign_text(a.app_id, a.app_key, server_key), "/getEPlugin?",
                                    {{"appid=", a.app_id}, {"&appkey=", a.app_key}, {"&serverKey=", server_key}});
    // Without an answer the list stays untouched, and no further message is shown.
    if (answer) read_plugin_list(*answer, Fields::with_enable, context.ui, list);
}

void fetch_membership(const ServiceContext& context, MembershipInfo& info) {
    if (key_lost(context)) return;
    const auto& a = context.account;
    const auto answer = signed_call(context, account_sign_text(a.app_id, a.app_key), "/getVipInfo?",
                                    {{"appid=", a.app_id}, {"&appkey=", a.app_key}});
    if (answer) read_membership(*answer, context.ui, info);
}

// The context is kept by reference and used again in finish(), so it must outlive this object. The
// sign text and URL match those of fetch_catalogue.
PendingCatalogueListing::PendingCatalogueListing(const ServiceContext& context)
    : context_(context),
      call_(context, account_sign_text(context.account.app_id, context.account.app_key),
            build_url(context, "/getEPlugin?",
                      {{"appid=", context.account.app_id}, {"&appkey=", context.account.app_key}})) {}

// Appends to the list as the direct call does; when there is no answer to take, the list is left
// alone.
void PendingCatalogueListing::finish(std::vector<PluginEntry>& list) {
    if (const auto answer = call_.take_answer()) read_plugin_list(*answer, Fields::listed, context_.ui, list);
}

// As with the listing, the context must stay alive until finish() has run.
PendingMembership::PendingMembership(const ServiceContext& context)
    : context_(context),
      call_(context, account_sign_text(context.account.app_id, context.account.app_key),
            build_url(context, "/getVipInfo?",
                      {{"appid=", context.account.app_id}, {"&appkey=", context.account.app_key}})) {}

void PendingMembership::finish(MembershipInfo& info) {
    if (const auto answer = call_.take_answer()) read_membership(*answer, context_.ui, info);
}

bool request_install(const ServiceContext& context, const Text& plugin_id, const Text& server_key) {
    // The sign text is made from the plugin and server alone; the empty userId is only part of the
    // URL.
    const auto answer = signed_call(context, plugin_change_sign_text(plugin_id, server_key), "/installPlugin?",
                                    {{"pluginId=", plugin_id}, {"&serverKey=", server_key}, {"&userId=", kNoUserId}});
    // The test of answer must come first: report_change dereferences it, and a missing answer
    // means false without another message.
    return answer && report_change(context, *answer, messages::install_succeeded, messages::install_failed);
}

// The sign text is built just as for an install, so only the endpoint and the absent userId set
// the two requests apart.
bool request_uninstall(const ServiceContext& context, const Text& plugin_id, const Text& server_key) {
    const auto answer = signed_call(context, plugin_change_sign_text(plugin_id, server_key), "/unInstallPlugin?",
                                    {{"pluginId=", plugin_id}, {"&serverKey=", server_key}});
    return answer && report_change(context, *answer, messages::uninstall_succeeded, messages::uninstall_failed);
}

}  // namespace upm::service
