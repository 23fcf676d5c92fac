// reload PLUGIN_ID SERVER... | --all-servers [--print]: the console's reload command for each
// server, sent to the running server over its RCON listener (with the server's answer) or, with
// --print, only printed. A server it could not reload fails the run, its command still printed.

#include "cli/command.hpp"
#include "cli/plugin_change.hpp"
#include "cli/reload_sender.hpp"
#include "service/plugin_views.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

class ReloadCommand : public Command {
public:
    const char* name() const override { return "reload"; }
    const char* description() const override {
        return "Send a plugin's reload command to the named servers, or print it with --print";
    }
    void define(CLI::App& command) override {
        define_batch_arguments(command, arguments_, "Every listed server");
        command.add_flag("--print", print_only_, "Print the command instead of sending it");
    }
    int execute(Session& session) override {
        // The clipboard's rule (D5): only a plain id makes a command; another is a usage error.
        const std::optional<Text> command = service::reload_command(from_utf8(arguments_.plugin_id));
        if (!command) {
            session.ui.show_message(text::message(messages::plugin_id_invalid), MessageIcon::Warning);
            return kUsage;
        }
        const ServerSelection selection = select_servers(session, arguments_.servers, arguments_.all_servers, false);
        if (selection.exit_code != kDone) return selection.exit_code;
        const std::string shown = utf8(*command);
        const BatchColumns columns{{"server", "sent", "command", "answer"}, {5, display_width(shown)}};
        return run_batch(session, selection.servers, arguments_.jobs, columns,
                         [&](const servers::ServerEntry& server, CliUserInterface& ui) {
                             ReloadAttempt attempt;
                             if (!print_only_) attempt = send_reload_command(server, *command);
                             for (const Text& message : attempt.messages)
                                 ui.show_message(message, MessageIcon::Warning);
                             // The answer's lines: LF between them in JSON, " | " in the table's one row.
                             std::string answer;
                             std::string cell;
                             for (const Text& line : attempt.answer) {
                                 answer += (answer.empty() ? "" : "\n") + utf8(line);
                                 cell += (cell.empty() ? "" : " | ") + utf8(line);
                             }
                             ServerOutcome outcome;
                             outcome.ok = attempt.answered || print_only_;
                             outcome.cells = {yes_no(attempt.sent), shown, cell};
                             outcome.json = {{"sent", attempt.sent},
                                             {"command", shown},
                                             {"answer", answer},
                                             {"message", ui.joined()},
                                             {"reason", ui.joined_reasons()}};
                             return outcome;
                         });
    }

private:
    BatchArguments arguments_;
    bool print_only_ = false;
};

}  // namespace

std::unique_ptr<Command> make_reload_command() { return std::make_unique<ReloadCommand>(); }

}  // namespace upm::cli
