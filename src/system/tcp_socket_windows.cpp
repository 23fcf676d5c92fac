/*
 * Carries the same loopback connection over Winsock, with WSAGetLastError in place of errno. The
 * first socket made starts Winsock; new_socket then hands out a non-blocking handle or -1, and
 * valid() tests for that. Connecting goes through start_connect_loopback, wait for writing and
 * connect_outcome, and the data calls make one attempt each.
 */
#include "system/tcp_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>

namespace upm::system {
namespace {

// Winsock is started once for the program and left running until it ends.
bool winsock_ready() {
    // A function-local static runs WSAStartup once even with several threads. A failure is
    // remembered too, and every later socket is then invalid.
    static const bool ready = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET handle(std::intptr_t native) { return static_cast<SOCKET>(native); }

TcpSocket::Connect connect_error(int error) {
    if (error == 0) return TcpSocket::Connect::connected;
    return error == WSAECONNREFUSED ? TcpSocket::Connect::refused : TcpSocket::Connect::failed;
}

std::intptr_t new_socket() {
    if (!winsock_ready()) return -1;
    // WSASocketW rather than socket, because it takes the no-inherit flag as the handle is made.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return -1;
    u_long non_blocking = 1;
    // A socket left blocking would hold the caller beyond its slices, so it is closed and counted
    // as none.
    if (::ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        ::closesocket(s);
        return -1;
    }
    return static_cast<std::intptr_t>(s);
}

}  // namespace

// libcurl passes on the Winsock code here, which differs from the C runtime's ECONNREFUSED.
bool is_connection_refused(long error) { return error == WSAECONNREFUSED; }

TcpSocket::TcpSocket() : native_(new_socket()) {}

TcpSocket::~TcpSocket() {
    if (valid()) ::closesocket(handle(native_));
}

// SOCKET is unsigned and INVALID_SOCKET has all bits set, so -1 is the one value that means none.
bool TcpSocket::valid() const { return native_ != -1; }

TcpSocket::Connect TcpSocket::start_connect_loopback(std::uint16_t port) {
    if (!valid()) return Connect::failed;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(handle(native_), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return Connect::connected;
    const int error = ::WSAGetLastError();
    // WSAEWOULDBLOCK is the usual answer of a non-blocking connect that has begun.
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEINTR) return Connect::in_progress;
    return connect_error(error);
}

TcpSocket::Connect TcpSocket::connect_outcome() const {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(handle(native_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = ::WSAGetLastError();
    return connect_error(error);
}

// select, not WSAPoll: WSAPoll has not always reported a refused connection; select reports it
// in the exception set.
TcpSocket::Ready TcpSocket::wait(bool for_writing, std::chrono::milliseconds slice) const {
    // select overwrites the sets it is given, so they are built anew for each wait.
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(handle(native_), &wanted);
    FD_SET(handle(native_), &failed);
    // A negative slice becomes 0, which only polls.
    const long count = std::max<long>(0, static_cast<long>(slice.count()));
    // Seconds and microseconds: 1500 ms gives {1, 500000}.
    timeval bound{count / 1000, (count % 1000) * 1000};
    const int ready = ::select(0, for_writing ? nullptr : &wanted, for_writing ? &wanted : nullptr, &failed, &bound);
    if (ready == SOCKET_ERROR) return ::WSAGetLastError() == WSAEINTR ? Ready::not_yet : Ready::failed;
    return ready > 0 ? Ready::ready : Ready::not_yet;
}

TcpSocket::Transfer TcpSocket::send(std::string_view bytes) const {
    // Winsock takes an int length, so one call offers at most 2^30 bytes; the returned count tells
    // the caller where to go on.
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int n = ::send(handle(native_), bytes.data(), size, 0);
    if (n > 0) return {Io::done, static_cast<std::size_t>(n)};
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return {Io::would_block};
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR) return {Io::interrupted};
    return {Io::failed};
}

TcpSocket::Transfer TcpSocket::receive(char* buffer, std::size_t room) const {
    const int size = static_cast<int>(std::min<std::size_t>(room, 1 << 30));
    const int n = ::recv(handle(native_), buffer, size, 0);
    if (n > 0) return {Io::done, static_cast<std::size_t>(n)};
    if (n == 0) return {Io::closed};
    // Read once, before another Winsock call can replace it.
    const int error = ::WSAGetLastError();
    if (error == WSAEINTR) return {Io::interrupted};
    if (error == WSAEWOULDBLOCK) return {Io::would_block};
    return {Io::failed};
}

void TcpSocket::shutdown_sending() const { ::shutdown(handle(native_), SD_SEND); }

}  // namespace upm::system
