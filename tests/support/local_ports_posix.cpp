/*
 * Finds free ports by binding a socket to port 0 on loopback and asking the system which number it
 * gave. free_port closes that socket again before it returns, while a HeldPort keeps its socket
 * bound until it is destroyed. wait_for_port connects over and over until one try succeeds or the
 * bound has passed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "local_ports.hpp"

namespace upm::testing {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A socket bound to a free loopback port; its port in port.
int bound_socket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // getsockname has to follow bind: it replaces the 0 in address with the port the system chose.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int free_port() {
    int port = 0;
    ::close(bound_socket(port));
    return port;
}

bool wait_for_port(int port, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // A new socket for each try, since POSIX leaves the state of one whose connect failed
        // unspecified.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(port);
        const bool up = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        if (up) return true;
        // Looked at after the try, so a bound of 0 still makes one. With 25 ms and connects
        // refused at once, tries come at about 0, 10, 20 and 30 ms.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polling up to the bound
    }
}

HeldPort::HeldPort() : socket_(bound_socket(port_)) {}

HeldPort::~HeldPort() { ::close(static_cast<int>(socket_)); }

}  // namespace upm::testing
