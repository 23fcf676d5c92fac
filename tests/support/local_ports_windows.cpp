// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <stdexcept>
#include <thread>

#include "local_ports.hpp"

namespace upm::testing {
namespace {

// Winsock must be started before any other socket call. The static runs WSAStartup once for the
// process and keeps its result, so after a failure each later call throws as well.
void start_sockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("no sockets");
}

// Address and port are stored in network byte order: port 443 (0x01BB) becomes the bytes 01 BB.
// Port 0 lets bind choose a free one.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

// A socket bound to a free loopback port (none may share it); its port in port.
SOCKET bound_socket(int& port) {
    // Started here, so that free_port and HeldPort need not do it themselves.
    start_sockets();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    sockaddr_in address = loopback(0);
    int length = sizeof address;
    // The order matters: the exclusive option must be set before bind, and getsockname can tell
    // the chosen port only after it. The first step that fails skips the rest.
    if (s == INVALID_SOCKET ||
        ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) !=
            0 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Closed before the throw, because no caller would get the socket to close it.
        if (s != INVALID_SOCKET) ::closesocket(s);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return s;
}

}  // namespace

int free_port() {
    int port = 0;
    ::closesocket(bound_socket(port));
    return port;
}

bool wait_for_port(int port, std::chrono::milliseconds bound) {
    // This function makes its sockets without bound_socket, so it has to start Winsock itself.
    start_sockets();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        const sockaddr_in address = loopback(port);
        // A successful try is a real connection, closed again at once, so the peer may see one
        // that carries no data.
        const bool up =
            s != INVALID_SOCKET && ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (s != INVALID_SOCKET) ::closesocket(s);
        if (up) return true;
        // Looked at only between tries, so a slow connect can carry the wait past the bound.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling up to the bound
    }
}

HeldPort::HeldPort() : socket_(static_cast<std::intptr_t>(bound_socket(port_))) {}

HeldPort::~HeldPort() { ::closesocket(static_cast<SOCKET>(socket_)); }

}  // namespace upm::testing
