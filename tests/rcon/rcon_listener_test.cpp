// The stand-in listener itself speaks the framework's protocol, so what the client tests show
// holds against the real one: checked here over a bare socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "stand_in_listener.hpp"
#include "stand_in_system.hpp"

namespace upm::testing {
namespace {

// A client without any protocol knowledge: it sends bytes exactly as given and collects what comes
// back. Connect first, then alternate send() and read_until().
class BareConnection {
public:
    explicit BareConnection(std::uint16_t port) { connected_ = socket_.connect(port); }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) const { socket_.send_all(bytes); }

    // Everything received until it holds wanted (or the connection ends, or ten seconds pass).
    std::string read_until(const std::string& wanted) {
        // One deadline covers the whole call, so a listener that keeps sending small pieces cannot
        // extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received_.find(wanted) == std::string::npos && !closed_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Running out of time leaves closed_ false, which lets a test tell a silent connection
            // from an ended one.
            if (left.count() <= 0 || !socket_.readable(left)) break;
            char buffer[4096];
            const std::ptrdiff_t n = socket_.receive(buffer, sizeof buffer);
            // Zero means the other end closed the connection and a negative value an error; both
            // stop further reads.
            if (n <= 0)
                closed_ = true;
            else
                received_.append(buffer, static_cast<std::size_t>(n));
        }
        return received_;
    }
    bool closed() const { return closed_; }

private:
    LoopbackSocket socket_;
    bool connected_ = false;
    bool closed_ = false;
    // Grows over the life of the connection and is never cleared, so read_until() also finds text
    // that arrived during an earlier call.
    std::string received_;
};

TEST(RconListener, GreetsAndRefusesCommandsBeforeTheLogin) {
    StandInListener listener({"--password", "s3cret"});
    ASSERT_TRUE(listener.running());
    BareConnection connection(listener.port());
    ASSERT_TRUE(connection.connected());
    EXPECT_EQ(connection.read_until("\r\n"), "RocketRcon v4.9.3.0\r\n");
    connection.send("/tovreload plugin 3\n");
    EXPECT_NE(connection.read_until("logged in yet!\r\n").find("Error: You have not logged in yet!\r\n"),
              std::string::npos);
    // Four lines before a login are answered; the fifth ends the connection.
    connection.send("a\nb\nc\nd\n");
    // The listener does not send this word, so the call reads on until the connection ends.
    connection.read_until("never");
    EXPECT_TRUE(connection.closed());
    const auto received = connection.read_until("never");
    std::size_t refusals = 0;
    // The command sent first counts as one of the five lines. It and a, b and c are refused, which
    // makes four; d ends the connection without a refusal.
    for (auto at = received.find("not logged in"); at != std::string::npos; at = received.find("not logged in", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 4u);
}

TEST(RconListener, ComparesOnlyTheFirstWordOfThePassword) {
    StandInListener listener({"--password", "two words"});
    ASSERT_TRUE(listener.running());
    BareConnection connection(listener.port());
    ASSERT_TRUE(connection.connected());
    // The listener takes "two" as the password and compares it with "two words", so even the right
    // password fails. That is why the client refuses passwords with blanks.
    connection.send("login two words\n");
    const auto received = connection.read_until("Good bye!\r\n");
    EXPECT_NE(received.find("Error: Invalid password!\r\nGood bye!\r\n"), std::string::npos);
    connection.read_until("never");
    EXPECT_TRUE(connection.closed());
}

TEST(RconListener, EndsLinesAtCrOrLfAndCutsThemAt2048Bytes) {
    StandInListener listener({"--password", "s3cret"});
    ASSERT_TRUE(listener.running());
    BareConnection connection(listener.port());
    ASSERT_TRUE(connection.connected());
    // Both lines end in a bare CR, and the listener must act on them without waiting for an LF.
    connection.send("login s3cret\r/tovreload plugin 7\r");
    const std::string answer = "[TovLib] \xE6\x8F\x92\xE4\xBB\xB6 7 \xE5\xB7\xB2\xE9\x87\x8D\xE8\xBD\xBD\r\n";
    EXPECT_NE(connection.read_until(answer).find(answer), std::string::npos);
    // Cut while it is read (2048 bytes with the two leading blanks), trimmed afterwards.
    connection.send("  /" + std::string(3000, 'x') + std::string(" \0\nquit\n", 8));
    connection.read_until("never");
    EXPECT_TRUE(connection.closed());
    const auto events = listener.wait_until_closed();
    // Of the 3003 bytes the first 2048 are kept: two blanks, the slash and 2045 x. Trimming then
    // removes the blanks. The rest up to the LF is dropped and does not show up as another line,
    // so quit is read as a command of its own.
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "recv login s3cret", "recv /tovreload plugin 7",
                                                "recv /" + std::string(2045, 'x'), "recv quit", "close"}));
}

}  // namespace
}  // namespace upm::testing
