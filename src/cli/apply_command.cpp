// apply (--like SERVER | --from-file FILE) TARGET... | --all-servers [--yes]: the plan, printed
// and agreed to (asked on a terminal unless --yes), then done: up to --jobs servers at once, each
// server's changes in order, a server stopping at its first failure while the others go on.

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/command.hpp"
#include "cli/plan_run.hpp"
#include "cli/service_call.hpp"
#include "system/console.hpp"
#include "text/messages.hpp"

namespace upm::cli {
namespace {

// An exact match without trimming: "Yes", "y " and an empty line all count as no.
bool agreed(const std::string& answer) {
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "是";
}

// Works in three steps: make_plan settles what each server needs, the user agrees once for the
// whole plan, and run_batch then carries it out server by server. PlannedServer entries without a
// plan stay in the list, so a server whose planning failed still gets its result row.
class ApplyCommand : public Command {
public:
    const char* name() const override { return "apply"; }
    const char* description() const override { return "Give the servers one plugin set: the plan, then its changes"; }
    void define(CLI::App& command) override {
        define_plan_arguments(command, arguments_);
        command.add_flag("--yes", yes_, "Do the plan without asking");
    }
    int execute(Session& session) override {
        const PlanRun run = make_plan(session, arguments_);
        if (run.stop) return run.exit_code;
        // With --json standard output holds only the result document.
        print_plan_table(run.servers, session.json);
        // The widths have to be known before the batch starts, because run_batch prints the header
        // first and each row as its server finishes. They are therefore measured on the planned
        // ids, not on the ids actually done.
        std::size_t changes = 0;
        int install_width = 0;
        int uninstall_width = 0;
        for (const auto& planned : run.servers) {
            if (!planned.plan) continue;
            changes += planned.plan->changes();
            install_width = std::max(install_width, display_width(ids_cell(planned.plan->install)));
            uninstall_width = std::max(uninstall_width, display_width(ids_cell(planned.plan->uninstall)));
        }
        // The question is asked only when there is something to change. With no changes the batch
        // still runs, so the result has the same form either way.
        if (changes > 0 && !yes_ && !confirm(session)) return kFailed;
        if (changes == 0) session.tell(messages::plan_nothing_to_do);

        // Same order and length as run.servers, which the index computed in the task depends on.
        // It must not change while the batch runs.
        std::vector<servers::ServerEntry> targets;
        for (const auto& planned : run.servers) targets.push_back(planned.server);
        // The widths cover the three middle columns; run_batch measures the server column itself
        // and leaves the message, as the last one, unpadded.
        const BatchColumns columns{{"server", "ok", "installed", "uninstalled", "message"},
                                   {5, install_width, uninstall_width}};
        const int applied = run_batch(
            session, targets, arguments_.jobs, columns, [&](const servers::ServerEntry& server, CliUserInterface& ui) {
                // run_batch passes a reference to the element inside targets, so the distance from
                // its start is the server's index: the third server gives 2. Passing the task a
                // copy of the entry would break this.
                const PlannedServer& planned = run.servers[static_cast<std::size_t>(&server - targets.data())];
                service::ApplyOutcome outcome;
                Text message;
                if (planned.plan) {
                    // Tasks run on several threads at once. Each one only reads the shared plan
                    // and keeps its outcome in locals, and its messages go through the ui made for
                    // its own server.
                    outcome = service::apply_server_plan(service_context(session, ui), server.key, *planned.plan);
                    message = service::outcome_message(outcome, *planned.plan);
                    if (!outcome.ok) ui.show_message(message, MessageIcon::Error, outcome.failure.reason);
                } else {
                    // Told when the plan was made; nothing was sent for it.
                    outcome.failure = planned.failure;
                    message = planned.failure.message;
                }
                ServerOutcome result;
                result.ok = outcome.ok;
                result.cells = {yes_no(outcome.ok), ids_cell(outcome.installed), ids_cell(outcome.uninstalled),
                                utf8(message)};
                // The reason has a field of its own here but no column in the table, where a
                // reader finds it in the message on standard error.
                result.json = {{"ok", outcome.ok},
                               {"installed", ids_json(outcome.installed)},
                               {"uninstalled", ids_json(outcome.uninstalled)},
                               {"message", utf8(message)},
                               {"reason", outcome.failure.reason}};
                return result;
            });
        // A failure from planning wins over the batch's result, so kDone means that both planning
        // and applying succeeded.
        return run.exit_code != kDone ? run.exit_code : applied;
    }

private:
    // On a terminal the user answers; anywhere else only --yes agrees.
    static bool confirm(Session& session) {
        // Checked before any read, so a script without --yes ends here and piped input is never
        // taken for an answer.
        if (!system::standard_input_is_terminal()) {
            session.tell(messages::plan_needs_yes);
            return false;
        }
        const std::string prompt = utf8(text::message(messages::plan_confirm));
        // The prompt goes to standard error to keep standard output for results, and is written by
        // length so that nothing in it is read as a format.
        std::fwrite(prompt.data(), 1, prompt.size(), stderr);
        std::fflush(stderr);
        std::string answer;
        // End of input counts as a refusal, like any answer that agreed does not accept.
        if (!std::getline(std::cin, answer) || !agreed(answer)) {
            session.tell(messages::plan_declined);
            return false;
        }
        return true;
    }

    PlanArguments arguments_;
    bool yes_ = false;
};

}  // namespace

std::unique_ptr<Command> make_apply_command() { return std::make_unique<ApplyCommand>(); }

}  // namespace upm::cli
