/*
 * Checks whom peer_socket_owner names as the owner of the far end of a TCP connection over
 * loopback. The tests open a listener, connect a client to it and ask about the client's
 * descriptor, expecting the user whose process listens. For a listener of another user, a forked
 * child gives up root, listens, and reports its port through a pipe. Sockets with no TCP peer must
 * give no owner.
 */
#include "system/socket_owner.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "as_nobody.hpp"

namespace upm::system {
namespace {

// Owns one descriptor and closes it at the end of its scope; a negative value stands for none, so
// a failed socket call can be stored as it is. Copying is barred because two owners would close
// the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct Loopback {
    int family;
    const char* address;
};

// The family picks which layout is written into the storage; the port is given in host order and
// stored in network order. Fields not set here stay zero.
sockaddr_storage address_of(const Loopback& where, std::uint16_t port) {
    sockaddr_storage storage{};
    if (where.family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        ::inet_pton(AF_INET, where.address, &v4.sin_addr);
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        ::inet_pton(AF_INET6, where.address, &v6.sin6_addr);
    }
    return storage;
}

// A listening socket on a free loopback port; its port, or 0.
std::uint16_t listen_on(const Fd& fd, const Loopback& where) {
    if (fd.get() < 0) return 0;
    // Port 0 lets the system pick a free one, which getsockname then reports.
    const sockaddr_storage address = address_of(where, 0);
    socklen_t length = sizeof address;
    // Once listen succeeds the system completes connections by itself, so a client can connect
    // with no accept having been called.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd.get(), 4) != 0)
        return 0;
    sockaddr_storage bound{};
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return ntohs(where.family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                         : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
}

bool connect_to(const Fd& fd, const Loopback& where, std::uint16_t port) {
    const sockaddr_storage address = address_of(where, port);
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A listener that another user ("nobody") made, in a child process, until the test ends.
class NobodysListener {
public:
    // Any step that fails leaves port_ at 0, which the test checks before it connects.
    NobodysListener() {
        int ports[2];
        if (::pipe(ports) != 0 || ::pipe(hold_) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ports[0]);
            ::close(hold_[1]);
            // The group goes first: after setuid the process is no longer root and could not
            // change its group.
            if (::setgid(testing::kNobody) != 0 || ::setuid(testing::kNobody) != 0) ::_exit(2);
            const Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
            const std::uint16_t port = listen_on(listener, {AF_INET, "127.0.0.1"});
            if (::write(ports[1], &port, sizeof port) != sizeof port) ::_exit(3);
            char byte;
            // Keeps the listener open until the parent closes its end of hold_, when read returns
            // 0. The child closed its own copy of that end above; with it open, the end of input
            // would never come.
            while (::read(hold_[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ports[1]);
        ::close(hold_[0]);
        // Waits for the child to be listening. As the parent's copy of the write end is closed, a
        // child that exits early ends this read instead of leaving it blocked.
        if (::read(ports[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(ports[0]);
    }
    // The pipe must be closed before the wait, since the child exits only when its read ends.
    ~NobodysListener() {
        ::close(hold_[1]);
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
    }
    NobodysListener(const NobodysListener&) = delete;
    NobodysListener& operator=(const NobodysListener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int hold_[2] = {-1, -1};
    pid_t child_ = -1;
    std::uint16_t port_ = 0;
};

TEST(SocketOwner, AListenerOfTheUsersOwnIsTheUsersOnEitherLoopback) {
    for (const Loopback where : {Loopback{AF_INET, "127.0.0.1"}, Loopback{AF_INET6, "::1"}}) {
        SCOPED_TRACE(where.address);
        const Fd listener(::socket(where.family, SOCK_STREAM, 0));
        const std::uint16_t port = listen_on(listener, where);
        if (port == 0 && where.family == AF_INET6) continue;  // a machine without IPv6 loopback
        ASSERT_NE(port, 0);
        for (const bool accepted : {false, true}) {
            SCOPED_TRACE(accepted ? "accepted" : "still in the listener's queue");
            const Fd client(::socket(where.family, SOCK_STREAM, 0));
            ASSERT_TRUE(connect_to(client, where, port));
            // With -1 the Fd holds nothing, and no accept is made.
            const Fd server(accepted ? ::accept(listener.get(), nullptr, nullptr) : -1);
            EXPECT_EQ(peer_socket_owner(client.get()), current_user());
        }
    }
}

TEST(SocketOwner, AnotherUsersListenerIsTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a listener as another user (\"nobody\") here";
    const NobodysListener listener;
    ASSERT_NE(listener.port(), 0);
    const Fd client(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(connect_to(client, {AF_INET, "127.0.0.1"}, listener.port()));
    // The test runs as root here, so an answer naming the caller instead of the listener's user
    // would show.
    EXPECT_EQ(peer_socket_owner(client.get()), UserId{std::to_string(testing::kNobody)});
}

TEST(SocketOwner, ASocketWithoutAFarEndHasNoOwner) {
    const Fd unconnected(::socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(peer_socket_owner(unconnected.get()).has_value());
    EXPECT_FALSE(peer_socket_owner(-1).has_value());
    // This pair is connected, but through AF_UNIX, so it has no address and port to look up.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Fd first(pair[0]);
    const Fd second(pair[1]);
    EXPECT_FALSE(peer_socket_owner(first.get()).has_value());
}

}  // namespace
}  // namespace upm::system
