#include "system/socket_owner.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

// The socket is asked of the kernel's sock_diag interface by its exact four ends (an inet_diag
// "get one" request), not looked for in /proc/net/tcp: the kernel then finds it with the same
// lookup that delivers its packets (its connection, else the listener behind it), so there is no
// table text to scan and parse and no row of another socket to mistake for it.

namespace upm::system {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The address and port of one end in inet_diag's form (network byte order).
bool set_end(const sockaddr_storage& end, __be16& port, __be32 (&address)[4]) {
    std::memset(address, 0, sizeof address);
    if (end.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(end);
        port = v4.sin_port;
        address[0] = v4.sin_addr.s_addr;
        return true;
    }
    if (end.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(end);
        port = v6.sin6_port;
        std::memcpy(address, &v6.sin6_addr, sizeof v6.sin6_addr);
        return true;
    }
    return false;
}

}  // namespace

std::optional<UserId> peer_socket_owner(std::intptr_t socket) {
    const int fd = static_cast<int>(socket);
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 || local.ss_family != peer.ss_family)
        return std::nullopt;

    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = static_cast<__u8>(local.ss_family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0U;
    // The far end's socket: its own end is our peer, its peer is us.
    if (!set_end(peer, request.body.id.idiag_sport, request.body.id.idiag_src) ||
        !set_end(local, request.body.id.idiag_dport, request.body.id.idiag_dst))
        return std::nullopt;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const Descriptor diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag.get() < 0) return std::nullopt;
    // The kernel answers while it takes the request; the bound only guards against a kernel that
    // never does.
    const timeval bound{1, 0};
    ::setsockopt(diag.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request))
        return std::nullopt;

    // The answer to a "get one" request is one message: the socket, or an error (no such socket).
    alignas(nlmsghdr) char answer[8192];
    const ssize_t length = ::recv(diag.get(), answer, sizeof answer, 0);
    if (length < static_cast<ssize_t>(sizeof(nlmsghdr))) return std::nullopt;
    nlmsghdr header;
    std::memcpy(&header, answer, sizeof header);
    if (header.nlmsg_seq != request.header.nlmsg_seq || header.nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header.nlmsg_len > static_cast<std::size_t>(length) || header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    inet_diag_msg found;
    std::memcpy(&found, answer + NLMSG_HDRLEN, sizeof found);
    // The socket the kernel found listens on, or is bound to, the port we connected to.
    if (found.id.idiag_sport != request.body.id.idiag_sport) return std::nullopt;
    return UserId{std::to_string(found.idiag_uid)};
}

}  // namespace upm::system
