/*
 * Brings one server's plugin list in line with a wanted set. The list is fetched, compared with
 * the wanted ids to find what to install and uninstall, and the changes are then sent one by one
 * until one fails or the caller goes away. The service calls tell their failures only through the
 * user interface they are given, so each runs against one that holds its messages, and the failure
 * is picked out of those afterwards.
 */
#include "service/plugin_set_plan.hpp"

#include <algorithm>
#include <unordered_set>

#include "service/plugin_actions.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"
#include "text/messages.hpp"

namespace upm::service {

namespace {

// "否" as the service writes "enable" for a plugin that is not on the server.
constexpr std::string_view kNotEnabled = "\xB7\xF1";

// Keeps what a call shows instead of showing it, and passes event processing and committed
// work on to the caller's interface.
class HeldMessages : public UserInterface {
public:
    // The using-declaration keeps the base's other show_message overloads callable, which the
    // override below would otherwise hide.
    explicit HeldMessages(UserInterface& ui) : ui_(ui) {}
    using UserInterface::show_message;
    void show_message(const Text& text, MessageIcon icon, const Reason& reason) override {
        held_.push_back({text, icon, reason});
    }
    void process_events() override { ui_.process_events(); }
    void begin_committed_work() override { ui_.begin_committed_work(); }
    void end_committed_work() override { ui_.end_committed_work(); }

    bool any() const { return !held_.empty(); }
    // The last error or warning (what made the call fail), else the last message at all.
    CallFailure failure() const {
        // Searched from the newest back, so an error followed by an information message still
        // yields the error.
        for (auto it = held_.rbegin(); it != held_.rend(); ++it)
            if (it->icon == MessageIcon::Error || it->icon == MessageIcon::Warning) return {it->text, it->reason};
        if (!held_.empty()) return {held_.back().text, held_.back().reason};
        return {};
    }

private:
    struct Message {
        Text text;
        MessageIcon icon;
        Reason reason;
    };
    UserInterface& ui_;
    std::vector<Message> held_;
};

// One change, sent whole once begun (D11); false, and why, when it failed.
bool change_server(const ServiceContext& context, const Text& server_key, const Text& plugin_id, bool install,
                   CallFailure& failure) {
    // A fresh holder for each change, so an earlier change's message is never taken for this one's
    // cause.
    HeldMessages held(context.ui);
    bool ok = false;
    if (install) {
        // install_plugin itself sends both of its requests once begun.
        ok = install_plugin({context.account, context.settings, held}, plugin_id, server_key);
    } else {
        // The guard lives to the end of this block and so spans both the signing and the uninstall
        // request. The context built for the call leaves out context.abandoned, unlike the one in
        // fetch_plugin_list.
        const CommittedWork must_finish(held);
        ok = request_uninstall({context.account, context.settings, held}, plugin_id, server_key);
    }
    if (ok) return true;
    // A call can return false without having shown a message; the general failure text then stands
    // in.
    failure = held.failure();
    if (failure.message.empty())
        failure.message = text::message(install ? messages::install_failed : messages::uninstall_failed);
    failure.message = text::message(messages::apply_plugin) + plugin_id + text::message("：") + failure.message;
    return false;
}

}  // namespace

FetchedPlugins fetch_plugin_list(const ServiceContext& context, const Text& server_key) {
    FetchedPlugins fetched;
    if (const auto message = missing_account_message(context.account)) {
        fetched.failure.message = *message;
        return fetched;
    }
    HeldMessages held(context.ui);
    std::vector<PluginEntry> plugins;
    fetch_server_plugins({context.account, context.settings, held, context.abandoned}, server_key, plugins);
    // Tested before the messages: a result with neither plugins nor a failure message means that
    // the caller left.
    if (context.gone()) return fetched;
    // Every failure of the call shows a message and a success none.
    if (held.any()) {
        fetched.failure = held.failure();
        return fetched;
    }
    // A server without plugins gives an empty vector here, which differs from the unset optional
    // of a failed fetch.
    fetched.plugins = std::move(plugins);
    return fetched;
}

bool is_on_server(const PluginEntry& plugin) { return plugin.enable != kNotEnabled; }

std::vector<Text> plugin_ids(const std::vector<PluginEntry>& plugins) {
    std::vector<Text> ids;
    std::unordered_set<Text> seen;
    // An entry that is not on the server is skipped before its id enters seen, so a later entry
    // with the same id can still count.
    for (const auto& plugin : plugins)
        if (is_on_server(plugin) && seen.insert(plugin.id).second) ids.push_back(plugin.id);
    return ids;
}

ServerPlan plan_server(const std::vector<Text>& wanted, const std::vector<PluginEntry>& current) {
    const std::unordered_set<Text> wanted_ids(wanted.begin(), wanted.end());
    std::unordered_set<Text> present;
    ServerPlan plan;
    // The insert must stand before the wanted test, because present has to hold wanted plugins too
    // for the install loop. With 3, 5, 5 wanted and a list of 5, 7 and an uninstalled 3, this
    // plans to uninstall 7 and install 3.
    for (const auto& plugin : current)
        if (is_on_server(plugin) && present.insert(plugin.id).second && !wanted_ids.contains(plugin.id))
            plan.uninstall.push_back(plugin.id);
    std::unordered_set<Text> planned;
    for (const auto& id : wanted)
        if (!present.contains(id) && planned.insert(id).second) plan.install.push_back(id);
    return plan;
}

ApplyOutcome apply_server_plan(const ServiceContext& context, const Text& server_key, const ServerPlan& plan,
                               const std::function<void()>& change_done) {
    ApplyOutcome outcome;
    const auto run = [&](const std::vector<Text>& ids, bool install, std::vector<Text>& done) {
        for (const auto& id : ids) {
            // Asked only between changes, so what is already done stays recorded in the outcome.
            if (context.gone()) {
                outcome.abandoned = true;
                return false;
            }
            if (!change_server(context, server_key, id, install, outcome.failure)) {
                outcome.failed_id = id;
                return false;
            }
            done.push_back(id);
            if (change_done) change_done();
        }
        return true;
    };
    // A failed or abandoned install run returns false, and && then skips the uninstalls
    // altogether.
    outcome.ok = run(plan.install, true, outcome.installed) && run(plan.uninstall, false, outcome.uninstalled);
    // The 1 is the failed change itself. With 4 planned and 1 done, 2 < 4 adds the note; with 3
    // done, 4 < 4 does not, as nothing was left to skip.
    if (outcome.failed_id && outcome.installed.size() + outcome.uninstalled.size() + 1 < plan.changes())
        outcome.failure.message += text::message(messages::apply_rest_skipped);
    return outcome;
}

Text outcome_message(const ApplyOutcome& outcome, const ServerPlan& plan) {
    // Comes first because an abandoned outcome is not ok either, yet carries no failure message.
    if (outcome.abandoned) return text::message(messages::apply_stopped);
    if (!outcome.ok) return outcome.failure.message;
    return text::message(plan.in_line() ? messages::plan_in_line : messages::apply_done);
}

}  // namespace upm::service
