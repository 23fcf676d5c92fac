/*
 * Runs one task per server on a few threads and reports the outcomes in two ways: table rows in
 * the order servers finish, or one JSON array in the order they were given. The threads share a
 * counter that hands out server indexes, and each writes only the outcome slot of the index it
 * took. The outcomes are read after all threads have been joined.
 */
#include "cli/batch.hpp"

#include <algorithm>
#include <atomic>
#include <boost/json/array.hpp>
#include <mutex>
#include <optional>
#include <thread>

#include "http/http_fetch.hpp"
#include "text/encoding.hpp"

namespace upm::cli {

int run_batch(Session& session, const std::vector<servers::ServerEntry>& servers, int jobs, const BatchColumns& columns,
              const ServerTask& task) {
    std::vector<int> widths{display_width(columns.header.front())};
    for (const auto& server : servers)
        widths[0] = std::max(widths[0], display_width(safe_for_terminal(shown_name(server))));
    // widths[c + 1] belongs to header[c + 1], the server column being widths[0], so the header
    // needs at least one entry more than columns.widths.
    for (std::size_t c = 0; c < columns.widths.size(); ++c)
        widths.push_back(std::max(columns.widths[c], display_width(columns.header[c + 1])));
    const auto line_of = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string cell = safe_for_terminal(cells[c]);
            line += c + 1 < cells.size() && c < widths.size() ? padded(cell, widths[c]) + "  " : cell;
        }
        while (line.ends_with(' ')) line.pop_back();
        return line + '\n';
    };
    if (!session.json) session.sink.output(line_of(columns.header));

    // Sized before the threads start: each writes a different element and the vector never grows,
    // so no lock is needed.
    std::vector<std::optional<ServerOutcome>> outcomes(servers.size());
    std::atomic<std::size_t> next{0};
    std::atomic<int> finished{0};
    const int total = static_cast<int>(servers.size());
    session.sink.progress(0, total);
    const auto work = [&] {
        // With three servers and two threads, 0 and 1 are taken first, whoever finishes first
        // takes 2, and each thread leaves on drawing an index past the end.
        for (std::size_t i = next++; i < servers.size(); i = next++) {
            CliUserInterface ui(session.sink, shown_name(servers[i]) + ": ");
            ServerOutcome outcome;
            // An exception leaving a thread's function would end the whole process. A caught one
            // leaves the cells empty, so the row shows only the server's name.
            try {
                outcome = task(servers[i], ui);
            } catch (...) {
                outcome.ok = false;  // nothing in the core throws; a library that does fails this server only
            }
            if (!session.json) {
                std::vector<std::string> cells{shown_name(servers[i])};
                cells.insert(cells.end(), outcome.cells.begin(), outcome.cells.end());
                session.sink.output(line_of(cells));
            }
            outcomes[i] = std::move(outcome);
            session.sink.progress(++finished, total);
        }
    };
    {
        // The jthreads join when this block ends, which is what makes the outcomes complete for
        // the loop below.
        std::vector<std::jthread> workers;
        // Eight jobs for three servers make a count of 3: two new threads and the calling one.
        // With one job or no servers, no thread is started.
        const int count = std::min(jobs, total);
        for (int w = 1; w < count; ++w)
            workers.emplace_back([&work] {
                work();
                http::release_thread_client();
                text::release_thread_converters();
            });
        work();  // this thread is one of the jobs
    }
    session.sink.end_progress();

    bool all_ok = true;
    boost::json::array json;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        all_ok = all_ok && outcomes[i]->ok;
        boost::json::object row{{"server", shown_name(servers[i])}};
        // emplace leaves an existing key alone, so a task's own "server" field would not replace
        // the name.
        for (const auto& field : outcomes[i]->json) row.emplace(field.key(), field.value());
        json.push_back(std::move(row));
    }
    if (session.json) session.print_json(json);
    return all_ok ? kDone : kFailed;
}

}  // namespace upm::cli
