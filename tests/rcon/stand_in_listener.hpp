#pragma once
// The stand-in RCON listener (tools/rcon_listener.py) in a process of its own for one test,
// with the record of what it received, and loopback sockets that stand for "nothing listens".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "stand_in_system.hpp"
#include "temp_dir.hpp"

namespace upm::testing {

enum class ListenerUser { same, nobody };

// Why an exchange that reaches the listener's greeting cannot be shown under Wine: its
// GetExtendedTcpTable gives every connection the owning process 0 (this process's own too), so no
// listener's user can be told there and the client stops before the login.
inline constexpr const char* kWineNamesNoListenerOwner =
    "Wine's GetExtendedTcpTable names no owning process for any connection (0), so the client stops "
    "before the login (ListenerOwnerUnknown)";

class StandInListener {
public:
    // ListenerUser::nobody runs it as the user "nobody" (only root on POSIX can; running() says
    // whether it runs).
    explicit StandInListener(const std::vector<std::string>& args = {}, ListenerUser user = ListenerUser::same);
    ~StandInListener();
    StandInListener(const StandInListener&) = delete;
    StandInListener& operator=(const StandInListener&) = delete;

    bool running() const { return port_ > 0; }
    std::uint16_t port() const { return port_; }

    // The events recorded so far: "connect", "recv <line>", "refused", "close".
    std::vector<std::string> record() const;
    // Waits (with a deadline) until the record satisfies done; the record as it then is.
    std::vector<std::string> wait_for_record(const std::function<bool(const std::vector<std::string>&)>& done,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until as many connections as were opened are closed again.
    std::vector<std::string> wait_until_closed(int connections = 1) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

// Runs python3 tools/<script> with the arguments, standard output thrown away; its exit status
// (-1 when it could not be run or told none).
int run_tool(const std::string& script, const std::vector<std::string>& args);

// A socket on a loopback port. Listening: connections wait in its queue, so a test can tell
// whether anything connected. Not listening: a connection to the port is refused.
class LoopbackPort {
public:
    explicit LoopbackPort(bool listening, int backlog = 8);
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    std::uint16_t port() const { return port_; }
    // A connection has arrived (only for a listening socket).
    bool connected() const;
    // Connects once and keeps the connection: with a backlog of 0 the queue is then full, and a
    // further connection waits unanswered.
    void fill_queue();

private:
    LoopbackSocket socket_;
    LoopbackSocket filler_;
    std::uint16_t port_ = 0;
};

}  // namespace upm::testing
