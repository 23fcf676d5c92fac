// key SERVER: writes the server's key into its plugin-manager file, as the key window's "保存"
// does; the key is one line from standard input or typed at a prompt without echo.

#include <boost/json/object.hpp>

#include "cli/command.hpp"
#include "cli/secret_input.hpp"
#include "servers/plugin_manager_file.hpp"
#include "servers/server_discovery.hpp"
#include "service/plugin_views.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

class KeyCommand : public Command {
public:
    const char* name() const override { return "key"; }
    const char* description() const override {
        return "Write SERVER's key (from standard input or a prompt) into its plugin-manager file";
    }
    void define(CLI::App& command) override {
        command.add_option("SERVER", server_, "The server's folder name")->required();
    }
    int execute(Session& session) override {
        ServerSelection selection = select_servers(session, {server_}, false, false);
        if (selection.exit_code != kDone) return selection.exit_code;
        const servers::ServerEntry& server = selection.servers.front();
        const auto& account = session.state.account;
        // A stored APPKEY that could not be unprotected is never written into the file in its place.
        if (const auto lost = service::lost_key_message(account)) {
            session.ui.show_message(*lost, MessageIcon::None);
            return kFailed;
        }
        const std::optional<Text> key = session.read_secret_line(messages::cli_prompt_server_key);
        if (!key) return kFailed;
        const servers::SaveOutcome outcome =
            servers::save_server_key(servers::plugin_manager_file_in(server.folder),
                                     servers::game_folder(session.game_directory), account.app_id, account.app_key, *key);
        servers::report_server_key_save(outcome, session.ui);
        if (outcome != servers::SaveOutcome::Saved) return kFailed;
        session.print_record({{"server", shown_name(server)}, {"ok", true}, {"message", session.ui.joined()}});
        return kDone;
    }

private:
    std::string server_;
};

}  // namespace

std::unique_ptr<Command> make_key_command() { return std::make_unique<KeyCommand>(); }

}  // namespace upm::cli
