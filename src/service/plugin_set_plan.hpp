#pragma once
// One plugin set on many servers: what each server needs so that its plugin list equals a wanted
// set (another server's list, or a file's), computed from lists fetched fresh, then done server
// by server with the calls the plugin window makes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/plugin_entry.hpp"
#include "service/service_context.hpp"
#include "text/text.hpp"
#include "text/user_interface.hpp"

namespace upm::service {

// Why a call failed: the message it showed, and the reason beside it (D24, UTF-8) where the call
// gives one.
struct CallFailure {
    Text message;
    Reason reason;
    bool operator==(const CallFailure&) const = default;
};

// A server's list as the service holds it now, or why it could not be had. Nothing of the call is
// shown: a front end shows the failure where it belongs.
struct FetchedPlugins {
    std::optional<std::vector<PluginEntry>> plugins;
    CallFailure failure;
};
FetchedPlugins fetch_plugin_list(const ServiceContext& context, const Text& server_key);

// Whether a plugin of a server's list is on that server. The list keeps a plugin the account
// has for the server after it was uninstalled, with "enable" "否" (so the window can install it
// again from the same list); any other value counts as on the server.
bool is_on_server(const PluginEntry& plugin);

// The ids of the plugins on the server, each once, in the list's order: the wanted set a
// like-server gives.
std::vector<Text> plugin_ids(const std::vector<PluginEntry>& plugins);

struct ServerPlan {
    std::vector<Text> install;    // wanted and not on the server, in the wanted set's order
    std::vector<Text> uninstall;  // on the server and not wanted, in the server's list order
    bool in_line() const { return install.empty() && uninstall.empty(); }
    std::size_t changes() const { return install.size() + uninstall.size(); }
    bool operator==(const ServerPlan&) const = default;
};
ServerPlan plan_server(const std::vector<Text>& wanted, const std::vector<PluginEntry>& current);

struct ApplyOutcome {
    bool ok = false;                // every planned change was done
    std::vector<Text> installed;    // done, in order
    std::vector<Text> uninstalled;  // done, in order
    std::optional<Text> failed_id;  // the change the server stopped at
    CallFailure failure;            // why it stopped ("插件 3：插件安装失败!"), empty when ok
    bool abandoned = false;         // the caller went away before every change began
};

// The plan's changes on one server, installs first (a server stopped half-way has lost none of
// the wanted plugins it had), then uninstalls; an install as the window's "安装插件" does it
// (uninstall, then install). The server stops at its first failure. A change once begun goes out
// whole even when the caller goes away meanwhile (D11); none begins after that. change_done, when
// given, hears of every change that succeeded. Nothing of the calls is shown.
ApplyOutcome apply_server_plan(const ServiceContext& context, const Text& server_key, const ServerPlan& plan,
                               const std::function<void()>& change_done = {});

// The message of an outcome as a front end shows it: the failure, "已完成", or for a server
// already in line "插件已一致，无需更改".
Text outcome_message(const ApplyOutcome& outcome, const ServerPlan& plan);

}  // namespace upm::service
