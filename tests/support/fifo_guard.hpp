#pragma once
// A call that might block on a FIFO, run with a deadline: a call still stuck by then is let go
// by opening the FIFO's other end, so a hang fails the test instead of stopping the suite.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

namespace upm::testing {

// The work's result, or nothing when it was still blocked at the deadline.
template <typename Work>
auto run_past_fifo(const std::filesystem::path& fifo, Work work) -> std::optional<decltype(work())> {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    // A reader blocked in open() gets its FIFO now; one blocked in read() gets end of file.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    done.wait();
    if (writer >= 0) ::close(writer);
    return std::nullopt;
}

}  // namespace upm::testing
