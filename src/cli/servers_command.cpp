// servers [--show-keys]: the server list as the main window shows it.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "cli/command.hpp"
#include "rcon/rcon_settings.hpp"
#include "servers/server_discovery.hpp"
#include "text/file_tests.hpp"

namespace upm::cli {
namespace {

// One '*' per character of the key: ASCII, so the column is one terminal cell per character in
// every terminal and font, where the window's '●' is of ambiguous width and takes two cells in
// CJK terminals.
std::string masked(const std::string& key_utf8) {
    std::size_t characters = 0;
    for (const char c : key_utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return std::string(characters, '*');
}

class ServersCommand : public Command {
public:
    const char* name() const override { return "servers"; }
    const char* description() const override { return "List the server folders of the game directory"; }
    void define(CLI::App& command) override {
        command.add_flag("--show-keys", show_keys_, "Show the server keys instead of masking them");
    }
    int execute(Session& session) override {
        const auto listed = require_server_list(session);
        if (!listed) return kFailed;
        std::vector<std::vector<std::string>> rows;
        boost::json::array json;
        for (const auto& entry : *listed) {
            const std::string key = utf8(entry.key);
            const bool plugin_file = entry.plugin_file;
            const rcon::RconSettings rcon = rcon::read_rcon_settings(entry);
            std::vector<std::string> row{shown_name(entry), shown_path(entry), show_keys_ ? key : masked(key),
                                         yes_no(plugin_file), rcon.enabled() ? std::to_string(rcon.port) : "-"};
            boost::json::value port = nullptr;
            if (rcon.enabled()) port = rcon.port;
            json.push_back(boost::json::object{
                {"name", row[0]}, {"path", row[1]}, {"key", row[2]}, {"plugin_file", plugin_file}, {"rcon_port", port}});
            rows.push_back(std::move(row));
        }
        if (session.json) {
            session.print_json(json);
        } else {
            print_table(stdout, {"name", "path", "key", "plugin_file", "rcon_port"}, rows);
        }
        return kDone;
    }

private:
    bool show_keys_ = false;
};

}  // namespace

std::unique_ptr<Command> make_servers_command() { return std::make_unique<ServersCommand>(); }

}  // namespace upm::cli
