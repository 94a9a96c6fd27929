// Addresses: name lookup (getaddrinfo, IPv4), the local and remote address of a socket, this
// machine's interface addresses (getifaddrs), text form and ports.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hawknl/nl_state.h"

using hawknl::SetError;
using hawknl::State;

namespace {

// "65535" and the like; anything else is no port.
bool ParsePort(const std::string& text, NLushort* port) {
    // The length check comes before the digit loop, so value cannot overflow: "123456" is refused
    // at once. "65536" passes the length check and fails the range check. An empty text, as after
    // "host:", is no port.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
    *port = static_cast<NLushort>(value);
    return true;
}

}  // namespace

namespace hawknl {

// Only IPv4 interfaces that are up are kept. Loopback entries are appended after all others, so
// front() is a non-loopback address whenever one exists. A getifaddrs failure gives an empty list.
std::vector<NLaddress> InterfaceAddresses() {
    std::vector<NLaddress> outer;
    std::vector<NLaddress> loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return outer;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP)) continue;
        sockaddr_in address;
        // The family was checked to be AF_INET just above, so the entry holds a sockaddr_in.
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        NLaddress found;
        found.host = address.sin_addr.s_addr;
        found.valid = NL_TRUE;
        ((entry->ifa_flags & IFF_LOOPBACK) ? loopback : outer).push_back(found);
    }
    freeifaddrs(list);
    outer.insert(outer.end(), loopback.begin(), loopback.end());
    return outer;
}

}  // namespace hawknl

// The result is reset first, so every failure below leaves valid at NL_FALSE with port 0.
NLboolean nlGetAddrFromName(const NLchar* name, NLaddress* address) {
    if (!name || !address) {
        SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    *address = NLaddress{};
    std::string host(name);
    NLushort port = 0;
    // The last colon splits off the port: "example:80" gives host "example" and port 80, while a
    // name without a colon keeps port 0.
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        if (!ParsePort(host.substr(colon + 1), &port)) {
            SetError(NL_BAD_ADDR);
            return NL_FALSE;
        }
        host.resize(colon);
    }
    // A bare ":80" leaves an empty host, which counts as a bad address rather than a lookup of the
    // empty name.
    if (host.empty()) {
        SetError(NL_BAD_ADDR);
        return NL_FALSE;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    // The hints restrict results to IPv4 stream addresses, and only the first result is used.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || !results) {
        SetError(NL_BAD_ADDR);
        return NL_FALSE;
    }
    sockaddr_in found;
    std::memcpy(&found, results->ai_addr, sizeof found);
    freeaddrinfo(results);
    address->host = found.sin_addr.s_addr;
    address->port = port;
    address->valid = NL_TRUE;
    return NL_TRUE;
}

namespace {

// One end of a socket's connection as an address: getsockname or getpeername on its descriptor.
NLboolean SocketAddress(NLsocket socket, NLaddress* address, int (*query)(int, sockaddr*, socklen_t*)) {
    if (!address) {
        SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    // FindSocket sets NL_INVALID_SOCKET itself. The shared record it returns keeps the descriptor
    // open for this query even if the socket is closed meanwhile.
    const auto record = hawknl::FindSocket(socket);
    if (!record) return NL_FALSE;
    sockaddr_in end{};
    socklen_t length = sizeof end;
    if (query(record->fd, reinterpret_cast<sockaddr*>(&end), &length) != 0) {
        // ENOTCONN, for example getpeername on a socket with no peer, is reported as a disconnect
        // rather than a system error.
        SetError(errno == ENOTCONN ? NL_SOCK_DISCONNECT : NL_SYSTEM_ERROR);
        return NL_FALSE;
    }
    *address = NLaddress{};
    address->host = end.sin_addr.s_addr;
    address->port = ntohs(end.sin_port);
    address->valid = NL_TRUE;
    return NL_TRUE;
}

}  // namespace

NLboolean nlGetLocalAddr(NLsocket socket, NLaddress* address) {
    if (!SocketAddress(socket, address, getsockname)) return NL_FALSE;
    if (address->host == htonl(INADDR_ANY)) {
        const std::vector<NLaddress> all = hawknl::InterfaceAddresses();
        address->host = all.empty() ? htonl(INADDR_LOOPBACK) : all.front().host;
    }
    return NL_TRUE;
}

NLboolean nlGetRemoteAddr(NLsocket socket, NLaddress* address) { return SocketAddress(socket, address, getpeername); }

NLaddress* nlGetAllLocalAddr(NLint* count) {
    if (!count) {
        SetError(NL_NULL_POINTER);
        return nullptr;
    }
    hawknl::LibraryState& state = State();
    // The interface list is built before taking the lock and only swapped in under it. The
    // returned pointer aims into state.allLocal, which the next call replaces and the last
    // nlShutdown clears.
    std::vector<NLaddress> found = hawknl::InterfaceAddresses();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.allLocal.swap(found);
    *count = static_cast<NLint>(state.allLocal.size());
    if (state.allLocal.empty()) {
        SetError(NL_SYSTEM_ERROR);
        return nullptr;
    }
    return state.allLocal.data();
}

NLchar* nlAddrToString(const NLaddress* address, NLchar* string) {
    if (!address || !string) {
        SetError(NL_NULL_POINTER);
        return string;
    }
    if (!address->valid) {
        string[0] = '\0';
        SetError(NL_BAD_ADDR);
        return string;
    }
    // The host is kept in network order, and ntohl puts the first octet in the top byte:
    // 0xC0A80001 prints as 192.168.0.1. snprintf bounds the output to NL_ADDRESS_STRING_LENGTH
    // bytes.
    const uint32_t host = ntohl(address->host);
    if (address->port != 0) {
        std::snprintf(string, NL_ADDRESS_STRING_LENGTH, "%u.%u.%u.%u:%u", host >> 24, (host >> 16) & 0xFF,
                      (host >> 8) & 0xFF, host & 0xFF, static_cast<unsigned>(address->port));
    } else {
        std::snprintf(string, NL_ADDRESS_STRING_LENGTH, "%u.%u.%u.%u", host >> 24, (host >> 16) & 0xFF,
                      (host >> 8) & 0xFF, host & 0xFF);
    }
    return string;
}

NLboolean nlSetAddrPort(NLaddress* address, NLushort port) {
    if (!address) {
        SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    address->port = port;
    return NL_TRUE;
}

NLushort nlGetPortFromAddr(const NLaddress* address) {
    if (!address) {
        SetError(NL_NULL_POINTER);
        return 0;
    }
    return address->port;
}

NLboolean nlSetLocalAddr(const NLaddress* address) {
    if (!address) {
        SetError(NL_NULL_POINTER);
        return NL_FALSE;
    }
    hawknl::LibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.bindAddress = *address;
    // Only the host is used for binding, so any port in the given address is dropped here.
    state.bindAddress.port = 0;
    return NL_TRUE;
}
