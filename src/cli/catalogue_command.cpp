// catalogue: the plugin catalogue with its free and paid counts, as the main window shows it.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdio>

#include "cli/command.hpp"
#include "cli/service_call.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"

namespace upm::cli {
namespace {

// Fetches the catalogue once and builds the table rows and the JSON array from it in a single
// pass, so both list the plugins in the same order.
class CatalogueCommand : public Command {
public:
    const char* name() const override { return "catalogue"; }
    const char* description() const override { return "List the plugin catalogue and its free and paid counts"; }
    void define(CLI::App&) override {}
    int execute(Session& session) override {
        // Checked first, so that without a complete account the command ends before the catalogue
        // is asked for.
        if (const auto message = service::missing_account_message(session.state.account)) {
            session.ui.show_message(*message, MessageIcon::None);
            return kFailed;
        }
        std::vector<service::PluginEntry> plugins;
        service::fetch_catalogue_listing(service_context(session, session.ui), plugins);
        // The fetch's result is judged by session.ui, so this must be the same interface the call
        // above was given.
        if (fetch_failed(session.ui)) return kFailed;

        const service::PluginCounts counts = service::count_plugins(plugins);
        std::vector<std::vector<std::string>> rows;
        boost::json::array listed;
        for (const auto& plugin : plugins) {
            std::vector<std::string> row{utf8(plugin.id), utf8(plugin.pluginName),
                                         utf8(service::plugin_type(plugin.price))};
            // JSON gets these two fixed words, while the table shows the text from plugin_type; a
            // script can compare them whatever that text says.
            const char* type = service::is_paid(plugin.price) ? "vip" : "free";
            // Copies the id and name out of the row, so it has to come before the row is moved
            // away.
            listed.push_back(boost::json::object{{"id", row[0]}, {"name", row[1]}, {"type", type}});
            rows.push_back(std::move(row));
        }
        if (session.json) {
            session.print_json(
                boost::json::object{{"plugins", std::move(listed)}, {"free", counts.free}, {"paid", counts.paid}});
        } else {
            // The counts follow the table as a line of their own; with --json they are fields
            // beside the list.
            print_table(stdout, {"id", "name", "type"}, rows);
            std::printf("\nfree %d  paid %d\n", counts.free, counts.paid);
        }
        return kDone;
    }
};

}  // namespace

std::unique_ptr<Command> make_catalogue_command() { return std::make_unique<CatalogueCommand>(); }

}  // namespace upm::cli
