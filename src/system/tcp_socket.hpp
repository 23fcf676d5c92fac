#pragma once
// A non-blocking TCP connection to a listener on this machine, waited on in short slices so that
// the caller decides every deadline and keeps its window answering meanwhile.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace upm::system {

// Whether the error a connection attempt ended with (errno on POSIX, a Winsock code on Windows, as
// libcurl's CURLINFO_OS_ERRNO gives it) means that nothing listens at the address.
bool is_connection_refused(long error);

class TcpSocket {
public:
    // A new non-blocking IPv4 stream socket (not inherited by child programs); !valid() when the
    // system gives none.
    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool valid() const;
    // A descriptor on POSIX, a SOCKET on Windows (for peer_socket_owner).
    std::intptr_t native() const { return native_; }

    enum class Connect { connected, in_progress, refused, failed };
    // Starts the connection to 127.0.0.1 at the port.
    Connect start_connect_loopback(std::uint16_t port);
    // After in_progress and a wait that found the socket ready for writing: how it ended.
    Connect connect_outcome() const;

    enum class Ready { ready, not_yet, failed };
    // Waits at most slice for the socket to become readable (or writable); an error or a hang-up
    // counts as ready, the call that follows reports it. An interrupted wait is not_yet.
    Ready wait(bool for_writing, std::chrono::milliseconds slice) const;

    enum class Io { done, would_block, interrupted, closed, failed };
    struct Transfer {
        Io status;
        std::size_t bytes = 0;  // with done: how many went or came
    };
    // Never raises a signal when the far end has gone.
    Transfer send(std::string_view bytes) const;
    // closed: the far end closed the connection in order.
    Transfer receive(char* buffer, std::size_t room) const;
    // No more is sent; the far end sees the end of the stream.
    void shutdown_sending() const;

private:
    std::intptr_t native_;
};

}  // namespace upm::system
