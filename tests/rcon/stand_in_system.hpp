#pragma once
// What the RCON stand-ins ask of the system, the same calls on both: loopback TCP sockets (BSD
// sockets on POSIX, Winsock on Windows) and a listener run as another user (POSIX only).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upm::testing {

// A blocking IPv4 stream socket on 127.0.0.1, not inherited by child programs.
class LoopbackSocket {
public:
    LoopbackSocket();  // a new socket; !valid() when the system gives none
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool valid() const;
    // Binds it to a free port of 127.0.0.1; the port, or 0 when that fails.
    std::uint16_t bind_any_port();
    bool listen(int backlog);
    bool connect(std::uint16_t port);
    // Whether it becomes readable within the wait: a connection in the queue, data, or the end.
    bool readable(std::chrono::milliseconds wait) const;
    // The next connection from the queue (!valid() on an error).
    LoopbackSocket accept() const;
    // How many bytes came; 0 at the end of the stream, below 0 on an error.
    std::ptrdiff_t receive(char* buffer, std::size_t room) const;
    // Never raises a signal when the far end has gone.
    bool send_all(std::string_view bytes) const;

private:
    explicit LoopbackSocket(std::intptr_t handle) : handle_(handle) {}
    void close();
    std::intptr_t handle_;
};

// The words that run a command as the user "nobody", the folder handed to that user first so it
// may write there; nothing where this process cannot do that (not root, or not on POSIX).
std::optional<std::vector<std::string>> as_nobody_command(const std::filesystem::path& folder);

}  // namespace upm::testing
