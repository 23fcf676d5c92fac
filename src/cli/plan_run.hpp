#pragma once
// What plan and apply share: their arguments, the plan made from fresh lists (the wanted set
// first, then every target's list, up to --jobs servers at once) and how it is printed.

#include <CLI/App.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.hpp"
#include "cli/session.hpp"
#include "servers/server_entry.hpp"
#include "service/plugin_set_plan.hpp"

namespace upm::cli {

struct PlanArguments {
    std::string like;       // --like SERVER
    std::string from_file;  // --from-file FILE
    std::vector<std::string> servers;
    bool all_servers = false;
    int jobs = kDefaultJobs;
};

// (--like SERVER | --from-file FILE) TARGET... | --all-servers, --jobs N
void define_plan_arguments(CLI::App& command, PlanArguments& arguments);

struct PlannedServer {
    servers::ServerEntry server;
    std::optional<service::ServerPlan> plan;  // none when the server's list could not be had
    service::CallFailure failure;
};

struct PlanRun {
    int exit_code = kDone;  // kFailed when a target could not be planned; the run stops on others
    bool stop = false;      // nothing could be planned at all: exit_code says why
    std::vector<PlannedServer> servers;
};

// The plan for every target, each failure told on standard error with the server's name. Nothing
// is sent for what cannot be planned: a bad file, an unknown or keyless like-server, a target
// without a key; a like-server whose list fails ends the run before any target is asked.
PlanRun make_plan(Session& session, const PlanArguments& arguments);

// The plan as a table (server, install, uninstall, message) on standard output, or on standard
// error when to_error (apply --json keeps standard output for its one document).
void print_plan_table(const std::vector<PlannedServer>& planned, bool to_error);
// The plan's JSON rows: server, install, uninstall, ok, message, reason.
boost::json::array plan_json(const std::vector<PlannedServer>& planned);

// The cell of a list of ids: "1,3", or "-" for none.
std::string ids_cell(const std::vector<Text>& ids);
boost::json::array ids_json(const std::vector<Text>& ids);

}  // namespace upm::cli
