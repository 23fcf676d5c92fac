// account: the stored account, never the key itself. account set --app-id ID: stores the
// account as "保存配置" does, the APPKEY read from standard input or a prompt without echo.

#include <boost/json/object.hpp>

#include "app/save_reports.hpp"
#include "app/settings.hpp"
#include "cli/command.hpp"
#include "cli/secret_input.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

class AccountCommand : public Command {
public:
    const char* name() const override { return "account"; }
    const char* description() const override { return "Show the account, or store it with 'account set'"; }
    void define(CLI::App& command) override {
        set_ = command.add_subcommand("set", "Store APPID and APPKEY (the APPKEY from standard input or a prompt)");
        set_->add_option("--app-id", app_id_, "The APPID")->required();
        command.require_subcommand(0, 1);
    }
    bool saves_settings() const override { return set_->parsed(); }
    int execute(Session& session) override { return set_->parsed() ? store(session) : show(session); }

private:
    int show(Session& session) {
        const std::string app_id = utf8(session.state.account.app_id);
        const bool stored = !session.state.account.app_key.empty();
        session.print_record({{"app_id", app_id}, {"app_key_stored", stored}});
        return kDone;
    }

    // An empty APPID or APPKEY would wipe the stored one: refused, the file left as it is. A failure
    // prints the error object with --json.
    int store(Session& session) {
        if (app_id_.empty()) {
            session.tell(messages::cli_empty_app_id);
            return kFailed;
        }
        const std::optional<Text> key = session.read_secret_line(messages::cli_prompt_app_key);
        if (!key) return kFailed;
        if (key->empty()) {
            session.tell(messages::cli_empty_app_key);
            return kFailed;
        }
        const app::SaveResult result = app::save_account(session.state, from_utf8(app_id_), *key);
        app::report_account_save(result, session.ui);
        if (result != app::SaveResult::Saved) return kFailed;
        session.print_record({{"ok", true}, {"message", session.ui.joined()}});
        return kDone;
    }

    CLI::App* set_ = nullptr;
    std::string app_id_;
};

}  // namespace

std::unique_ptr<Command> make_account_command() { return std::make_unique<AccountCommand>(); }

}  // namespace upm::cli
