/*
 * Carries one loopback TCP connection over POSIX sockets, turning each call's return value and
 * errno into the class's enums. start_connect_loopback begins the connection; on in_progress the
 * caller waits for writing, then asks connect_outcome. After that send and receive each make a
 * single system call and leave waiting and retrying to the caller. The only state is the
 * descriptor, which the destructor closes.
 */
#include "system/tcp_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace upm::system {
namespace {

TcpSocket::Connect connect_error(int error) {
    if (error == 0) return TcpSocket::Connect::connected;
    return error == ECONNREFUSED ? TcpSocket::Connect::refused : TcpSocket::Connect::failed;
}

}  // namespace

bool is_connection_refused(long error) { return error == ECONNREFUSED; }

TcpSocket::TcpSocket() : native_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}

TcpSocket::~TcpSocket() {
    if (valid()) ::close(static_cast<int>(native_));
}

bool TcpSocket::valid() const { return native_ >= 0; }

TcpSocket::Connect TcpSocket::start_connect_loopback(std::uint16_t port) {
    if (!valid()) return Connect::failed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(static_cast<int>(native_), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return Connect::connected;
    const int error = errno;
    // An interrupted connect carries on in the background just as EINPROGRESS does, so both finish
    // through wait and connect_outcome, not a second connect.
    if (error == EINPROGRESS || error == EINTR) return Connect::in_progress;
    return connect_error(error);
}

TcpSocket::Connect TcpSocket::connect_outcome() const {
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it: after a refusal a second call would see 0 and answer
    // connected, so ask once per attempt.
    if (::getsockopt(static_cast<int>(native_), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return connect_error(error);
}

TcpSocket::Ready TcpSocket::wait(bool for_writing, std::chrono::milliseconds slice) const {
    pollfd entry{static_cast<int>(native_), static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
    if (ready < 0 && errno != EINTR) return Ready::failed;
    // poll reports POLLERR and POLLHUP unasked; -1 with EINTR falls through to not_yet.
    return ready > 0 ? Ready::ready : Ready::not_yet;
}

TcpSocket::Transfer TcpSocket::send(std::string_view bytes) const {
    // MSG_NOSIGNAL turns SIGPIPE into an EPIPE error. The count may be less than bytes.size().
    const ssize_t n = ::send(static_cast<int>(native_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) return {Io::done, static_cast<std::size_t>(n)};
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {Io::would_block};
    if (n < 0 && errno == EINTR) return {Io::interrupted};
    return {Io::failed};
}

TcpSocket::Transfer TcpSocket::receive(char* buffer, std::size_t room) const {
    const ssize_t n = ::recv(static_cast<int>(native_), buffer, room, 0);
    if (n > 0) return {Io::done, static_cast<std::size_t>(n)};
    if (n == 0) return {Io::closed};
    if (errno == EINTR) return {Io::interrupted};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Io::would_block};
    return {Io::failed};
}

void TcpSocket::shutdown_sending() const { ::shutdown(static_cast<int>(native_), SHUT_WR); }

}  // namespace upm::system
