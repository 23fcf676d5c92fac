/*
 * Gives the tests an owning handle for one blocking loopback TCP socket, with -1 as the empty
 * state, and builds the command words that run a child without root's rights. A listening socket
 * is bound first, then listens, and then hands out connections through readable and accept, while
 * the connecting side needs only connect. System call failures come back as false, 0, a negative
 * count or an invalid socket, so callers check results instead of catching exceptions.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "as_nobody.hpp"
#include "stand_in_system.hpp"

namespace upm::testing {

LoopbackSocket::LoopbackSocket() : handle_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}

LoopbackSocket::~LoopbackSocket() { close(); }

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

void LoopbackSocket::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

bool LoopbackSocket::valid() const { return handle_ >= 0; }

std::uint16_t LoopbackSocket::bind_any_port() {
    // The port stays 0 from the zero initialisation, which asks the system for a free one;
    // getsockname then overwrites address with the port it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int fd = static_cast<int>(handle_);
    if (!valid() || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool LoopbackSocket::listen(int backlog) { return valid() && ::listen(static_cast<int>(handle_), backlog) == 0; }

bool LoopbackSocket::connect(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return valid() && ::connect(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool LoopbackSocket::readable(std::chrono::milliseconds wait) const {
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    return valid() && ::poll(&entry, 1, static_cast<int>(wait.count())) > 0;
}

LoopbackSocket LoopbackSocket::accept() const {
    // Linux does not pass close-on-exec from the listening socket to the accepted one, so it is
    // asked for again here.
    return LoopbackSocket(valid() ? ::accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_CLOEXEC) : -1);
}

std::ptrdiff_t LoopbackSocket::receive(char* buffer, std::size_t room) const {
    ssize_t n = 0;
    // A signal that arrives before any data is no error of the connection, so the call is
    // repeated.
    do n = ::recv(static_cast<int>(handle_), buffer, room, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

bool LoopbackSocket::send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::send(static_cast<int>(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take only part: if 6 of 10 bytes went out, the loop goes on with the other 4.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::vector<std::string>> as_nobody_command(const std::filesystem::path& folder) {
    // The user is checked first, so a process that is not root leaves the folder's owner alone.
    if (::geteuid() != 0 || ::chown(folder.c_str(), kNobody, kNobody) != 0) return std::nullopt;
    return std::vector<std::string>{"setpriv", "--reuid=" + std::to_string(kNobody),
                                    "--regid=" + std::to_string(kNobody), "--clear-groups"};
}

}  // namespace upm::testing
