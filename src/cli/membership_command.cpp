// membership: the membership label's text, and whether the membership runs.

#include <boost/json/object.hpp>

#include "cli/command.hpp"
#include "cli/service_call.hpp"
#include "service/plugin_views.hpp"
#include "service/service_calls.hpp"

namespace upm::cli {
namespace {

class MembershipCommand : public Command {
public:
    const char* name() const override { return "membership"; }
    const char* description() const override { return "Show the membership's end date"; }
    void define(CLI::App&) override {}
    int execute(Session& session) override {
        // The main window asks without checking the account first; so does this.
        service::MembershipInfo info;
        service::fetch_membership(service_context(session, session.ui), info);
        if (fetch_failed(session.ui)) return kFailed;
        const bool active = service::membership_active(info);
        const std::string caption = utf8(service::membership_caption(info));
        session.print_record({{"active", active}, {"end_time", caption}});
        return kDone;
    }
};

}  // namespace

std::unique_ptr<Command> make_membership_command() { return std::make_unique<MembershipCommand>(); }

}  // namespace upm::cli
