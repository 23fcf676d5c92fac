// The owner of a local connection's far end, through the same connection the program makes
// (system::TcpSocket to 127.0.0.1), on both systems.

#include "system/socket_owner.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "links.hpp"
#include "loopback_listener.hpp"
#include "system/tcp_socket.hpp"

namespace upm::system {
namespace {

using namespace std::chrono_literals;

// Connects as the program does, waiting a bounded time for the connection to be made.
bool connect_to(TcpSocket& socket, std::uint16_t port) {
    auto state = socket.start_connect_loopback(port);
    for (int slice = 0; state == TcpSocket::Connect::in_progress && slice < 100; ++slice)
        if (socket.wait(true, 100ms) == TcpSocket::Ready::ready) state = socket.connect_outcome();
    return state == TcpSocket::Connect::connected;
}

TEST(SocketOwner, AListenerOfTheUsersOwnIsTheUsers) {
    upm::testing::LoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    if (upm::testing::running_under_wine()) {
        // An owner that cannot be told is no owner: never the user's by default.
        TcpSocket client;
        ASSERT_TRUE(connect_to(client, listener.port()));
        EXPECT_FALSE(peer_socket_owner(client.native()).has_value());
        GTEST_SKIP() << "Wine's GetExtendedTcpTable lists every connection with owning process 0";
    }
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "still in the listener's queue");
        TcpSocket client;
        ASSERT_TRUE(client.valid());
        ASSERT_TRUE(connect_to(client, listener.port()));
        if (accepted) {
            ASSERT_TRUE(listener.accept());
        }
        EXPECT_EQ(peer_socket_owner(client.native()), current_user());
    }
}

TEST(SocketOwner, AConnectionNotMadeHasNoOwner) {
    TcpSocket unconnected;
    ASSERT_TRUE(unconnected.valid());
    EXPECT_FALSE(peer_socket_owner(unconnected.native()).has_value());
    EXPECT_FALSE(peer_socket_owner(-1).has_value());
    // Refused: nobody listens at the port any more.
    std::uint16_t port = 0;
    {
        const upm::testing::LoopbackListener gone;
        port = gone.port();
    }
    ASSERT_NE(port, 0);
    TcpSocket refused;
    EXPECT_FALSE(connect_to(refused, port));
    EXPECT_FALSE(peer_socket_owner(refused.native()).has_value());
}

}  // namespace
}  // namespace upm::system
