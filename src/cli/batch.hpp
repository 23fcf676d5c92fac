#pragma once
// Running one task per server: up to jobs servers at once, each server's own calls in order on
// one thread; one result line per server as it finishes (or one JSON array at the end, in the
// order the servers were given), and a progress line on a terminal.

#include <boost/json/object.hpp>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_user_interface.hpp"
#include "cli/session.hpp"
#include "servers/server_entry.hpp"

namespace upm::cli {

inline constexpr int kDefaultJobs = 4;

struct ServerOutcome {
    bool ok = false;
    std::vector<std::string> cells;  // the columns after the server's name, UTF-8
    boost::json::object json;        // the fields after "server"
};

// The task's messages go to standard error with the server's name before them, and are the
// task's to put into its outcome.
using ServerTask = std::function<ServerOutcome(const servers::ServerEntry& server, CliUserInterface& ui)>;

struct BatchColumns {
    std::vector<std::string> header;  // "server" first
    std::vector<int> widths;          // of every column but the first and the last
};

// kDone when every server's outcome is ok, kFailed otherwise.
int run_batch(Session& session, const std::vector<servers::ServerEntry>& servers, int jobs, const BatchColumns& columns,
              const ServerTask& task);

}  // namespace upm::cli
