#include "system/socket_owner.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>

#include <vector>

#include "system/windows_text.hpp"

// The far end is looked for in the system's table of TCP connections with their owning processes
// (GetExtendedTcpTable) by the connection's exact two ends; its process's token names the user.
// Only IPv4 is asked: the program connects to 127.0.0.1 alone.

namespace upm::system {
namespace {

std::optional<UserId> process_user(DWORD pid) {
    const windows::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) return std::nullopt;
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process.get(), TOKEN_QUERY, &raw)) return std::nullopt;
    const windows::Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return std::nullopt;
    UserId id{windows::to_utf8(text)};
    ::LocalFree(text);
    return id;
}

}  // namespace

std::optional<UserId> peer_socket_owner(std::intptr_t socket) {
    const auto handle = static_cast<SOCKET>(socket);
    if (socket < 0) return std::nullopt;
    sockaddr_in local{};
    sockaddr_in peer{};
    int local_length = sizeof local;
    int peer_length = sizeof peer;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 || local.sin_family != AF_INET ||
        peer.sin_family != AF_INET)
        return std::nullopt;
    std::vector<unsigned char> table;
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        table.resize(size);
        result = ::GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, AF_INET,
                                       TCP_TABLE_OWNER_PID_ALL, 0);
    }
    if (result != NO_ERROR) return std::nullopt;
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = rows->table[i];
        // The far end's row: its own end is our peer, its peer is us. Ports sit in the low 16 bits
        // in network order.
        if (row.dwLocalAddr == peer.sin_addr.s_addr && static_cast<u_short>(row.dwLocalPort) == peer.sin_port &&
            row.dwRemoteAddr == local.sin_addr.s_addr && static_cast<u_short>(row.dwRemotePort) == local.sin_port) {
            if (row.dwOwningPid == 0) return std::nullopt;
            return process_user(row.dwOwningPid);
        }
    }
    return std::nullopt;
}

}  // namespace upm::system
