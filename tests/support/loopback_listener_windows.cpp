/*
 * Sets up the listener with Winsock, which the first one made in the process starts. A failure at
 * any step returns early and leaves port_ at 0 instead of throwing. In both socket members -1
 * means that there is nothing to close.
 */
#include "loopback_listener.hpp"

#include <winsock2.h>

namespace upm::testing {
namespace {

// The static keeps the result of the one WSAStartup call, so a failed start is not tried again.
bool winsock_started() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

LoopbackListener::LoopbackListener() {
    if (!winsock_started()) return;
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return;
    listener_ = static_cast<std::intptr_t>(socket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(socket, 4) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // Reached only when bind, listen and getsockname all worked.
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (accepted_ != -1) ::closesocket(static_cast<SOCKET>(accepted_));
    if (listener_ != -1) ::closesocket(static_cast<SOCKET>(listener_));
}

bool LoopbackListener::accept() {
    if (accepted_ != -1) ::closesocket(static_cast<SOCKET>(accepted_));
    const SOCKET socket = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
    // A failed accept is stored as -1, the mark the destructor and the next accept test for.
    accepted_ = socket == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(socket);
    return accepted_ != -1;
}

}  // namespace upm::testing
