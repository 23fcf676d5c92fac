#pragma once
// Ports on 127.0.0.1 for tests: a free one for a peer to take, a wait for a peer to listen, and
// one held where nobody listens.

#include <chrono>
#include <cstdint>

namespace upm::testing {

// A port that was free a moment ago (another process may take it since).
int free_port();
// Whether something accepts connections at the port before the bound passes.
bool wait_for_port(int port, std::chrono::milliseconds bound);

// A port bound by this test and never listened on, so that nobody listens there for as long as
// it is held: a connection to it is refused. No other process can take it meanwhile, as they
// could a port from free_port().
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int port() const { return port_; }

private:
    std::intptr_t socket_;
    int port_ = 0;
};

}  // namespace upm::testing
