// Winsock before windows.h, which would bring the old socket header.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include "stand_in_system.hpp"

namespace upm::testing {
namespace {

// Winsock has to be started before the first socket is made. The static local runs the start once,
// even with several threads, and keeps its result, so a failed start is not tried again.
bool start_sockets() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET as_socket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// SOCKET is unsigned and has no negative values, so emptiness is a comparison with this one value,
// not a test for below zero as on POSIX.
constexpr std::intptr_t kNone = static_cast<std::intptr_t>(INVALID_SOCKET);

// Asks for no inheritance at creation, so there is no moment in which a child process started
// meanwhile could inherit the handle and keep the port or connection open.
std::intptr_t new_socket() {
    if (!start_sockets()) return kNone;
    return static_cast<std::intptr_t>(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

}  // namespace

LoopbackSocket::LoopbackSocket() : handle_(new_socket()) {}

LoopbackSocket::~LoopbackSocket() { close(); }

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

// The socket held so far is closed before the new handle is taken over, or it would leak. The self
// check keeps an object assigned to itself from closing its own socket.
LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = kNone;
    }
    return *this;
}

void LoopbackSocket::close() {
    if (valid()) ::closesocket(as_socket(handle_));
    // Makes a second close do nothing; the system may already have given the old handle value to
    // another socket.
    handle_ = kNone;
}

bool LoopbackSocket::valid() const { return handle_ != kNone; }

std::uint16_t LoopbackSocket::bind_any_port() {
    // As the port is left 0, bind picks a free one, and getsockname reads it back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (!valid() || ::bind(as_socket(handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(as_socket(handle_), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool LoopbackSocket::listen(int backlog) { return valid() && ::listen(as_socket(handle_), backlog) == 0; }

bool LoopbackSocket::connect(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return valid() && ::connect(as_socket(handle_), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool LoopbackSocket::readable(std::chrono::milliseconds wait) const {
    if (!valid()) return false;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(as_socket(handle_), &ready);
    // Splits the wait into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. A wait of
    // 0 makes select look once and return at once.
    timeval limit{static_cast<long>(wait.count() / 1000), static_cast<long>(wait.count() % 1000 * 1000)};
    // Winsock ignores the first argument. A timeout (0) and an error (negative) both count as not
    // readable.
    return ::select(0, &ready, nullptr, nullptr, &limit) > 0;
}

LoopbackSocket LoopbackSocket::accept() const {
    // An accepted socket takes the listening one's attributes, no inheritance among them.
    return LoopbackSocket(valid() ? static_cast<std::intptr_t>(::accept(as_socket(handle_), nullptr, nullptr)) : kNone);
}

std::ptrdiff_t LoopbackSocket::receive(char* buffer, std::size_t room) const {
    const int n = ::recv(as_socket(handle_), buffer, static_cast<int>(room), 0);
    // An orderly end of the stream stays 0, so callers can tell it from an error.
    return n == SOCKET_ERROR ? -1 : n;
}

bool LoopbackSocket::send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        // No flag against signals is needed, since Winsock reports a closed connection only
        // through the return value. What was not taken yet goes out in the next round.
        const int n = ::send(as_socket(handle_), bytes.data(), static_cast<int>(bytes.size()), 0);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Windows has no such switch for a test process: the listener of another user is left to POSIX.
std::optional<std::vector<std::string>> as_nobody_command(const std::filesystem::path&) { return std::nullopt; }

}  // namespace upm::testing
