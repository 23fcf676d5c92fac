/*
 * Runs one plugin change, install or uninstall, over a selection of servers. The servers are
 * selected first, and a selection that fails ends the run before any request; then run_batch calls
 * the lambda for each server with that server's own interface. The lambda makes the change, asks
 * for the plugin list again and builds the row from what the interface gathered.
 */
#include "cli/plugin_change.hpp"

#include "cli/service_call.hpp"
#include "service/plugin_actions.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"

namespace upm::cli {

// Positional words fill in the order declared here: in "install 12 a b", 12 is the plugin id and a
// and b are the servers.
void define_batch_arguments(CLI::App& command, BatchArguments& arguments, const char* all_servers_help) {
    command.add_option("PLUGIN_ID", arguments.plugin_id, "The plugin's id")->required();
    command.add_option("SERVER", arguments.servers, "Server folder names");
    command.add_flag("--all-servers", arguments.all_servers, all_servers_help);
    command.add_option("--jobs", arguments.jobs, "Servers handled at once (default 4)")->check(CLI::Range(1, 1000));
}

int run_plugin_change(Session& session, const BatchArguments& arguments, PluginChange change) {
    const ServerSelection selection = select_servers(session, arguments.servers, arguments.all_servers, true);
    if (selection.exit_code != kDone) return selection.exit_code;
    const Text plugin_id = from_utf8(arguments.plugin_id);
    const BatchColumns columns{{"server", "ok", "message"}, {5}};
    return run_batch(session, selection.servers, arguments.jobs, columns,
                     [&](const servers::ServerEntry& server, CliUserInterface& ui) {
                         const service::ServiceContext context = service_context(session, ui);
                         // Settled before the refresh below, which can add messages but can't turn
                         // a successful change into a failed one.
                         const bool ok = change == PluginChange::Install
                                             ? service::install_plugin(context, plugin_id, server.key)
                                             : service::request_uninstall(context, plugin_id, server.key);
                         // The window lists the server's plugins again after the change.
                         if (const auto message = service::missing_account_message(session.state.account)) {
                             ui.show_message(*message, MessageIcon::None);
                         } else {
                             // The list is dropped; what counts is the request and any message it
                             // leaves in ui.
                             std::vector<service::PluginEntry> refreshed;
                             service::fetch_server_plugins(context, server.key, refreshed);
                         }
                         // Built last so that the joined messages cover both the change and the
                         // refresh.
                         ServerOutcome outcome;
                         outcome.ok = ok;
                         outcome.cells = {yes_no(ok), ui.joined()};
                         outcome.json = {{"ok", ok}, {"message", ui.joined()}, {"reason", ui.joined_reasons()}};
                         return outcome;
                     });
}

}  // namespace upm::cli
