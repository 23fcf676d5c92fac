// plan (--like SERVER | --from-file FILE) TARGET... | --all-servers: what it takes to give each
// target the wanted plugin set. Only lists are fetched; nothing changes.

#include "cli/command.hpp"
#include "cli/plan_run.hpp"

namespace upm::cli {
namespace {

class PlanCommand : public Command {
public:
    const char* name() const override { return "plan"; }
    const char* description() const override {
        return "Show what it takes to give the servers one plugin set (changes nothing)";
    }
    void define(CLI::App& command) override { define_plan_arguments(command, arguments_); }
    int execute(Session& session) override {
        const PlanRun run = make_plan(session, arguments_);
        if (run.stop) return run.exit_code;
        if (session.json) {
            session.print_json(plan_json(run.servers));
        } else {
            print_plan_table(run.servers, false);
        }
        return run.exit_code;
    }

private:
    PlanArguments arguments_;
};

}  // namespace

std::unique_ptr<Command> make_plan_command() { return std::make_unique<PlanCommand>(); }

}  // namespace upm::cli
