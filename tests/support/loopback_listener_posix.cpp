/*
 * Binds a socket to a loopback port of the system's choosing and listens on it. port_ is set last,
 * so a port other than 0 means that every step worked. One accepted connection is kept at a time:
 * the next accept closes the one before.
 */
#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace upm::testing {

LoopbackListener::LoopbackListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Stored before the steps that can fail, so that the destructor closes it after an early
    // return.
    listener_ = fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    if (accepted_ >= 0) ::close(static_cast<int>(accepted_));
    if (listener_ >= 0) ::close(static_cast<int>(listener_));
}

bool LoopbackListener::accept() {
    if (accepted_ >= 0) ::close(static_cast<int>(accepted_));
    accepted_ = ::accept4(static_cast<int>(listener_), nullptr, nullptr, SOCK_CLOEXEC);
    return accepted_ >= 0;
}

}  // namespace upm::testing
