#pragma once
// A TCP listener on 127.0.0.1 at a free port, for tests whose program side connects to it: BSD
// sockets on POSIX, Winsock on Windows.

#include <cstdint>

namespace upm::testing {

class LoopbackListener {
public:
    // Listening once made; port() is 0 when the system gave no socket or port.
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }

    // A waiting connection taken off the queue and held open until the listener ends; whether
    // there was one.
    bool accept();

private:
    std::intptr_t listener_ = -1;
    std::intptr_t accepted_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace upm::testing
