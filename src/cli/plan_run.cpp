/*
 * Works out, for each target server, which plugins to install and uninstall so that it ends up
 * with one wanted set. make_plan settles that set from a file or from the like-server's own list,
 * picks the targets, then fetches their lists on several threads and compares each with the set.
 * The threads share the message sink and a progress counter, but each result goes into its own
 * slot of run.servers. The finished rows are then turned into a table or JSON, where a server
 * without a plan still gets a row.
 */
#include "cli/plan_run.hpp"

#include <algorithm>
#include <atomic>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <filesystem>
#include <functional>
#include <thread>

#include "cli/service_call.hpp"
#include "service/plugin_set_file.hpp"
#include "text/file_tests.hpp"
#include "text/messages.hpp"

namespace upm::cli {

namespace {

// each(i) for every i below count, up to jobs at once, this thread one of them.
void for_each_at_once(std::size_t count, int jobs, const std::function<void(std::size_t)>& each) {
    // Shared by the threads: next++ hands out each index once, so a slow item holds up only the
    // thread that took it.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) each(i);
    };
    // Declared after next and work so that it is destroyed first: the jthread destructors join,
    // and the helpers are done before what they refer to goes away.
    std::vector<std::jthread> workers;
    // The calling thread counts as one job. With 4 jobs and 3 items this gives 2 helpers; with no
    // items it gives -1, the loop starts none and work() returns at once.
    const int helpers = std::min(jobs, static_cast<int>(count)) - 1;
    for (int w = 0; w < helpers; ++w) workers.emplace_back(work);
    work();
}

// The folder identifies a server, whatever its key or shown name.
bool same_server(const servers::ServerEntry& a, const servers::ServerEntry& b) { return a.folder == b.folder; }

// The targets: as named (each once, in the order given), or every other keyed server sorted by
// name (the like-server is the source, not a target).
std::optional<std::vector<servers::ServerEntry>> select_targets(Session& session, const PlanArguments& arguments,
                                                                const servers::ServerEntry* like, int& exit_code) {
    ServerSelection selection = select_servers(session, arguments.servers, arguments.all_servers, true);
    if (selection.exit_code != kDone) {
        exit_code = selection.exit_code;
        return std::nullopt;
    }
    std::vector<servers::ServerEntry> targets;
    for (auto& server : selection.servers) {
        // The first mention of a server wins; planning it twice would give it two rows and two
        // requests.
        if (std::any_of(targets.begin(), targets.end(), [&](const auto& t) { return same_server(t, server); }))
            continue;
        // Only --all-servers drops the like-server. Named outright it stays a target, and
        // make_plan reuses the list it already has.
        if (arguments.all_servers && like && same_server(server, *like)) continue;
        targets.push_back(std::move(server));
    }
    if (arguments.all_servers)
        std::sort(targets.begin(), targets.end(),
                  [](const auto& a, const auto& b) { return shown_name(a) < shown_name(b); });
    return targets;
}

}  // namespace

// The parser accepts --like and --from-file together or neither of them; make_plan is what insists
// on exactly one.
void define_plan_arguments(CLI::App& command, PlanArguments& arguments) {
    command.add_option("--like", arguments.like, "Give the targets the plugins this server has now");
    command.add_option("--from-file", arguments.from_file,
                       "Give the targets the plugins listed in FILE (one id a line, # comments)");
    command.add_option("SERVER", arguments.servers, "Target servers' folder names");
    command.add_flag("--all-servers", arguments.all_servers, "Every other listed server that has a key");
    command.add_option("--jobs", arguments.jobs, "Servers handled at once (default 4)")->check(CLI::Range(1, 1000));
}

PlanRun make_plan(Session& session, const PlanArguments& arguments) {
    PlanRun run;
    // Ends the run early with a copy of run. Each use comes before run.servers is sized, so a
    // stopped run carries no rows.
    const auto stop = [&](int code) {
        run.exit_code = code;
        run.stop = true;
        return run;
    };
    // True when both are missing or both are given, so exactly one source gets past this check.
    if (arguments.like.empty() == arguments.from_file.empty()) {
        session.tell(messages::plan_source_needed);
        return stop(kUsage);
    }

    // The wanted set, before any target is looked at.
    std::vector<Text> wanted;
    std::optional<servers::ServerEntry> like;
    if (!arguments.from_file.empty()) {
        // Opened by the name as given, never through code page 936.
        const service::PluginSet set = service::read_plugin_set(text::path_from_utf8(arguments.from_file));
        if (set.problem != service::PluginSetProblem::none) {
            session.ui.show_message(service::plugin_set_problem_message(set, from_utf8(arguments.from_file)),
                                    MessageIcon::Error);
            // A file that can't be read is a failed run; one that was read but has a problem in it
            // is a usage error.
            return stop(set.problem == service::PluginSetProblem::unreadable ? kFailed : kUsage);
        }
        wanted = set.ids;
    } else {
        ServerSelection found = select_servers(session, {arguments.like}, false, false);
        if (found.exit_code != kDone) return stop(found.exit_code);
        like = std::move(found.servers.front());
        if (like->key.empty()) {
            session.tell(messages::plan_like_without_key, arguments.like);
            return stop(kFailed);
        }
    }
    int exit_code = kDone;
    // The targets are settled before the like-server's list is fetched, so a bad target name ends
    // the run without a request.
    auto targets = select_targets(session, arguments, like ? &*like : nullptr, exit_code);
    if (!targets) return stop(exit_code);

    // Kept beyond the wanted ids so that the like-server, when it is a target too, is planned
    // without a second fetch.
    std::optional<std::vector<service::PluginEntry>> like_list;
    if (like) {
        const service::FetchedPlugins fetched =
            service::fetch_plugin_list(service_context(session, session.ui), like->key);
        if (!fetched.plugins) {
            session.ui.show_message(text::message(messages::plan_like_list_failed) + fetched.failure.message,
                                    MessageIcon::Error, fetched.failure.reason);
            return stop(kFailed);
        }
        like_list = fetched.plugins;
        wanted = service::plugin_ids(*like_list);
    }

    // Sized before the threads start: each one writes only its own element, and the vector must
    // not grow while they hold references into it.
    run.servers.resize(targets->size());
    std::atomic<int> finished{0};
    const int total = static_cast<int>(targets->size());
    session.sink.progress(0, total);
    for_each_at_once(targets->size(), arguments.jobs, [&](std::size_t i) {
        PlannedServer& planned = run.servers[i];
        planned.server = (*targets)[i];
        // One interface per server, so messages from servers handled at the same time each carry
        // their server's name.
        CliUserInterface ui(session.sink, shown_name(planned.server) + ": ");
        if (like && same_server(planned.server, *like)) {
            planned.plan = service::plan_server(wanted, *like_list);
        } else if (planned.server.key.empty()) {
            // Named without a key: the service would only refuse it.
            planned.failure.message = text::message(messages::server_key_missing);
        } else {
            const service::FetchedPlugins fetched =
                service::fetch_plugin_list(service_context(session, ui), planned.server.key);
            if (fetched.plugins) {
                planned.plan = service::plan_server(wanted, *fetched.plugins);
            } else {
                planned.failure = fetched.failure;
            }
        }
        if (!planned.plan) ui.show_message(planned.failure.message, MessageIcon::Error, planned.failure.reason);
        // The atomic increment gives each finished server its own count, failed ones included, so
        // the last count equals the total.
        session.sink.progress(++finished, total);
    });
    session.sink.end_progress();
    // Safe to read here because for_each_at_once has joined its helpers. One unplanned target
    // makes the exit code kFailed, but stop stays false and the other plans are still printed.
    for (const auto& planned : run.servers)
        if (!planned.plan) run.exit_code = kFailed;
    return run;
}

std::string ids_cell(const std::vector<Text>& ids) {
    if (ids.empty()) return "-";
    std::string cell;
    for (const auto& id : ids) cell += (cell.empty() ? "" : ",") + utf8(id);
    return cell;
}

// No ids give an empty array, where ids_cell gives "-".
boost::json::array ids_json(const std::vector<Text>& ids) {
    boost::json::array out;
    for (const auto& id : ids) out.emplace_back(utf8(id));
    return out;
}

namespace {

// The failure's text when there is no plan, a fixed text when nothing has to change, and an empty
// string when there are changes to make.
std::string plan_message(const PlannedServer& planned) {
    if (!planned.plan) return utf8(planned.failure.message);
    return planned.plan->in_line() ? utf8(text::message(messages::plan_in_line)) : std::string();
}

}  // namespace

void print_plan_table(const std::vector<PlannedServer>& planned, bool to_error) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& p : planned) {
        // Stands in for the lists of a server without a plan: both cells show "-", as for a server
        // already in line, and only the message tells them apart.
        const std::vector<Text> none;
        rows.push_back({shown_name(p.server), ids_cell(p.plan ? p.plan->install : none),
                        ids_cell(p.plan ? p.plan->uninstall : none), plan_message(p)});
    }
    print_table(to_error ? stderr : stdout, {"server", "install", "uninstall", "message"}, rows);
}

// "ok" says that a plan was made, not that the server is in line: a server with changes pending
// has ok true, while one that could not be planned has ok false and two empty arrays.
boost::json::array plan_json(const std::vector<PlannedServer>& planned) {
    boost::json::array rows;
    for (const auto& p : planned) {
        const std::vector<Text> none;
        rows.push_back(boost::json::object{{"server", shown_name(p.server)},
                                           {"install", ids_json(p.plan ? p.plan->install : none)},
                                           {"uninstall", ids_json(p.plan ? p.plan->uninstall : none)},
                                           {"ok", p.plan.has_value()},
                                           {"message", plan_message(p)},
                                           {"reason", p.failure.reason}});
    }
    return rows;
}

}  // namespace upm::cli
