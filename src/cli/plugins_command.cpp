// plugins SERVER: one server's plugins, as the plugin window lists them.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cli/command.hpp"
#include "cli/service_call.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

// Fetches one server's plugin list and prints it as a table or as a JSON array. The server is
// looked up first and the account checked next, so either problem ends the run before the request.
class PluginsCommand : public Command {
public:
    const char* name() const override { return "plugins"; }
    const char* description() const override { return "List the plugins the service holds for SERVER"; }
    void define(CLI::App& command) override {
        command.add_option("SERVER", server_, "The server's folder name")->required();
    }
    int execute(Session& session) override {
        ServerSelection selection = select_servers(session, {server_}, false, false);
        if (selection.exit_code != kDone) return selection.exit_code;
        if (const auto message = service::missing_account_message(session.state.account)) {
            session.ui.show_message(*message, MessageIcon::None);
            return kFailed;
        }
        std::vector<service::PluginEntry> plugins;
        // The list comes back through plugins, while a failure is read from the interface
        // afterwards. That check has to come before printing, or a failed fetch would look like a
        // server without plugins.
        service::fetch_server_plugins(service_context(session, session.ui), selection.servers.front().key, plugins);
        if (fetch_failed(session.ui)) return kFailed;

        std::vector<std::vector<std::string>> rows;
        boost::json::array listed;
        for (const auto& plugin : plugins) {
            // One row feeds both outputs. The table shows the service's own text for the enabled
            // state, while the JSON gets a boolean: "是" becomes true and other text false.
            std::vector<std::string> row{utf8(plugin.id), utf8(plugin.pluginName), utf8(plugin.author),
                                         utf8(plugin.describe), utf8(plugin.enable)};
            // The service writes "是" for a plugin that is on.
            const bool enabled = plugin.enable == text::message(messages::plugin_enabled);
            listed.push_back(boost::json::object{
                {"id", row[0]}, {"name", row[1]}, {"author", row[2]}, {"description", row[3]}, {"enabled", enabled}});
            // Moved only after the JSON object has copied its cells from the row.
            rows.push_back(std::move(row));
        }
        // A server without plugins is no failure: it gives an empty array or a table without rows,
        // and kDone.
        if (session.json) {
            session.print_json(listed);
        } else {
            print_table(stdout, {"id", "name", "author", "description", "enabled"}, rows);
        }
        return kDone;
    }

private:
    std::string server_;
};

}  // namespace

std::unique_ptr<Command> make_plugins_command() { return std::make_unique<PluginsCommand>(); }

}  // namespace upm::cli
