#pragma once
// Who owns the program at the other end of a connection on this machine: a password goes to a
// local listener only when the right user runs it, and a greeting line proves nothing about that.

#include <cstdint>
#include <optional>

#include "system/user_identity.hpp"

namespace upm::system {

// The owner of the socket at the far end of the connected TCP socket (a descriptor on POSIX, a
// SOCKET on Windows), when that end is on this machine: the user who made the listening socket the
// connection was accepted from (on Windows: the user of the process that holds the far end).
// Found in the system's socket table by the connection's two ends. Nothing when the table cannot be asked or
// holds no such socket (the far end is elsewhere, or already gone).
std::optional<UserId> peer_socket_owner(std::intptr_t socket);

}  // namespace upm::system
