// What the session benchmarks share: the library held once per session record and bound to
// loopback, hosting on a port the system picks, and a raw peer's framed packet.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "net/net_packet.h"
#include "net/network_session.h"
#include "net/session_commands.h"

// Holds one library use per record, so that one record's restart of the library never closes
// another's sockets, and binds to loopback.
class LibraryUses {
public:
    explicit LibraryUses(int uses) : uses_(uses) {
        for (int i = 0; i < uses_; ++i) nlInit();
        nlSelectNetwork(NL_IP);
        NLaddress loopback;
        loopback.host = htonl(INADDR_LOOPBACK);
        loopback.valid = NL_TRUE;
        nlSetLocalAddr(&loopback);
    }
    ~LibraryUses() {
        for (int i = 0; i < uses_; ++i) nlShutdown();
    }
    LibraryUses(const LibraryUses&) = delete;
    LibraryUses& operator=(const LibraryUses&) = delete;

private:
    int uses_;
};

// Hosts on a port the system picks; the port, 0 when hosting failed.
inline uint16_t HostOnFreePort(NetworkSession& host) {
    return HostSessionOnPort(host, 0) == 1.0 ? SessionListenPort(host) : 0;
}

inline BasicString PortText(uint16_t port) { return BasicString(static_cast<int>(port)); }

// A raw peer's framed packet: 'N', 'L', the 16-bit big-endian length, then the packet.
inline std::vector<uint8_t> Frame(NetPacket packet) {
    packet.SetTag();
    const auto size = static_cast<uint32_t>(packet.WireSize());
    std::vector<uint8_t> bytes(4 + size);
    bytes[0] = 'N';
    bytes[1] = 'L';
    bytes[2] = static_cast<uint8_t>(size >> 8);
    bytes[3] = static_cast<uint8_t>(size & 0xFF);
    std::memcpy(bytes.data() + 4, packet.bytes, size);
    return bytes;
}

// Registers a player named `name` over a raw peer's blocking connection: its id from the host's
// answer, 0 when none came.
inline int32_t RegisterRawPlayer(int fd, const char* name) {
    NetPacket registration;
    registration.SetKind(kPacketRegister);
    EncodePlayerRecord(false, name, registration.Payload());
    registration.SetLength(kPlayerRecordSize);
    const std::vector<uint8_t> bytes = Frame(registration);
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return 0;
    uint8_t answer[4 + kNetWireOverhead];
    std::size_t have = 0;
    while (have < sizeof answer) {
        const ssize_t got = recv(fd, answer + have, sizeof answer - have, 0);
        if (got <= 0) return 0;
        have += static_cast<std::size_t>(got);
    }
    NetPacket assigned;
    std::memcpy(assigned.bytes, answer + 4, kNetWireOverhead);
    return assigned.Kind() == kPacketIdAssigned ? assigned.A() : 0;
}
