// http_fetch against a bare libcurl easy-handle loop, both over loopback to the same server in
// the same run: 1,000 sequential fetches of a 1 KB body, and one fetch of a 50 MB body.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bare_curl.hpp"
#include "http/http_fetch.hpp"
#include "local_servers.hpp"
#include "recording_ui.hpp"

namespace {

using upm::testing::ServerAction;
using upm::testing::TestServer;

constexpr std::size_t kMiB = 1024 * 1024;

// Keeps one server for all the benchmarks here, started on the first call and set up again when
// the body size changes. body_size must not be 0, and above kMiB it must be a whole multiple of
// it, since the division below drops any remainder.
TestServer& server_with(std::size_t body_size) {
    static std::unique_ptr<TestServer> server;
    static std::size_t current = 0;
    if (!server) server = std::make_unique<TestServer>();
    if (current != body_size) {
        // The arrow reaches TestServer's own reset; server.reset() would destroy the server
        // itself.
        server->reset();
        // 50 MiB becomes a 1 MiB piece with a count of 50; 1024 bytes is its own piece with a
        // count of 1.
        const std::size_t piece = body_size >= kMiB ? kMiB : body_size;
        ServerAction action{upm::testing::http_head("200 OK", body_size), std::string(piece, 'b'),
                            static_cast<long>(body_size / piece)};
        server->set_default(action);
        current = body_size;
    }
    return *server;
}

// The same exchange without our engine.
std::size_t bare_fetch(const std::string& url) { return upm::bench::bare_post(url).size(); }

std::size_t engine_fetch(const std::string& url, upm::UserInterface& ui) {
    upm::http::HttpRequest request;
    request.url = url;
    request.method = upm::http::HttpMethod::Post;
    upm::http::HttpResponse response;
    upm::http::http_fetch(request, response, ui);
    return response.response_bytes.size();
}

// Compares lengths alone. SkipWithError marks the run as failed but does not leave the caller's
// loop.
void check(benchmark::State& state, std::size_t got, std::size_t want) {
    if (got != want) state.SkipWithError("short body");
}

// One iteration is 1,000 fetches, so a reading of 200 ms means 200 microseconds a fetch.
void BM_Bare1000x1KB(benchmark::State& state) {
    const std::string url = server_with(1024).url("/small");
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) check(state, bare_fetch(url), 1024);
}

void BM_Engine1000x1KB(benchmark::State& state) {
    const std::string url = server_with(1024).url("/small");
    upm::testing::RecordingUserInterface ui;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) check(state, engine_fetch(url, ui), 1024);
}

void BM_Bare50MB(benchmark::State& state) {
    const std::string url = server_with(50 * kMiB).url("/big");
    for (auto _ : state) check(state, bare_fetch(url), 50 * kMiB);
}

void BM_Engine50MB(benchmark::State& state) {
    const std::string url = server_with(50 * kMiB).url("/big");
    upm::testing::RecordingUserInterface ui;
    for (auto _ : state) check(state, engine_fetch(url, ui), 50 * kMiB);
}

// Benchmarks run in the order registered: the two of one size follow each other, and the server
// changes bodies once between the pairs.
BENCHMARK(BM_Bare1000x1KB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Engine1000x1KB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bare50MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Engine50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
