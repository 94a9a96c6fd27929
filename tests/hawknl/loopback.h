// Test helpers for the networking layer on 127.0.0.1 only: a fixture holding one library use
// with loopback as the bind address, a listening socket with an accepted connection, and a
// raw POSIX peer for writing bytes the layer did not frame. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hawknl/nl.h"
#include "support/descriptors_exhausted.h"
#include "support/loopback_attacker.h"

namespace nltest {

// The scoped descriptor exhaustion, shared with the file tests.
using DescriptorsExhausted = ::DescriptorsExhausted;

inline NLaddress Loopback(NLushort port = 0) {
    NLaddress address;
    address.host = htonl(INADDR_LOOPBACK);
    address.port = port;
    address.valid = NL_TRUE;
    return address;
}

// Waits (at most 5 s) until the socket has something to read, then reads; returns the first
// non-zero result of nlRead, or 0 when nothing came.
inline NLint ReadWhenReady(NLsocket socket, void* buffer, NLint size) {
    const NLint group = nlGroupCreate();
    nlGroupAddSocket(group, socket);
    NLint result = 0;
    for (int i = 0; i < 50 && result == 0; ++i) {
        NLsocket ready[1];
        nlPollGroup(group, NL_READ_STATUS, ready, 1, 100);
        result = nlRead(socket, buffer, size);
    }
    nlGroupDestroy(group);
    return result;
}

// Waits (at most 5 s) until the socket has something to read.
inline bool WaitReadable(NLsocket socket) {
    const NLint group = nlGroupCreate();
    nlGroupAddSocket(group, socket);
    NLsocket ready[1];
    const bool readable = nlPollGroup(group, NL_READ_STATUS, ready, 1, 5000) == 1;
    nlGroupDestroy(group);
    return readable;
}

// A blocking POSIX socket connected to 127.0.0.1:port, reads time out after 5 s. A peer that
// means not to read may ask for a small receive buffer, so the kernel holds little for it. A
// peer may also call from another loopback address (127.0.0.2 and so on, host order), as a
// second machine would.
class RawPeer {
public:
    explicit RawPeer(NLushort port, int receiveBuffer = 0, uint32_t fromHost = INADDR_LOOPBACK) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const sockaddr_in from = LoopbackEnd(fromHost, 0);
        bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    void Send(const std::vector<uint8_t>& bytes) const {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // For other threads: true when every byte went out (false once the connection is gone).
    bool TrySend(const std::vector<uint8_t>& bytes) const {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Exactly n bytes, or fewer when the connection closed or the wait ran out.
    std::vector<uint8_t> Receive(std::size_t n) const {
        std::vector<uint8_t> bytes(n);
        std::size_t have = 0;
        while (have < n) {
            const ssize_t got = recv(fd_, bytes.data() + have, n - have, 0);
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
        return bytes;
    }
    // True when the other side closed the connection (a read gives end of stream or a reset).
    bool SeesClose() const {
        std::vector<uint8_t> bytes(64 * 1024);
        for (;;) {
            const ssize_t got = recv(fd_, bytes.data(), bytes.size(), 0);
            if (got == 0) return true;
            if (got < 0) return errno == ECONNRESET;
        }
    }
    // Everything until the connection ends; `end` receives 0 for an end of stream, the error for
    // a break (ECONNRESET for a reset), or EAGAIN when nothing came for the read wait.
    std::vector<uint8_t> ReceiveToEnd(int* end) const {
        std::vector<uint8_t> bytes;
        uint8_t chunk[16 * 1024];
        for (;;) {
            const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) {
                *end = got == 0 ? 0 : errno;
                return bytes;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    }
    // Tells the other side this one has no more to send; it can still read.
    void EndSending() const { shutdown(fd_, SHUT_WR); }
    // Waits (at most 5 s) until the other side's kernel has acknowledged everything sent, the
    // end of sending too: it is all there for the other side to read. False when it never was.
    bool WaitDelivered() const {
        for (int i = 0; i < 5000; ++i) {
            int unacknowledged = 0;
            if (ioctl(fd_, SIOCOUTQ, &unacknowledged) != 0) return false;
            if (unacknowledged == 0) return true;
            usleep(1000);
        }
        return false;
    }
    // Ends both directions, also for a thread blocked in a send on this socket.
    void Shutdown() const { shutdown(fd_, SHUT_RDWR); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Frames bytes as a packet: 'N', 'L', 2-byte big-endian length, then the bytes.
// Sized once and filled, rather than grown from the header (GCC 12 at -O3 warns, wrongly, that
// the insertion copies past the header's four bytes).
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& body, uint32_t announced) {
    std::vector<uint8_t> bytes(4 + body.size());
    bytes[0] = 'N';
    bytes[1] = 'L';
    bytes[2] = static_cast<uint8_t>(announced >> 8);
    bytes[3] = static_cast<uint8_t>(announced & 0xFF);
    std::copy(body.begin(), body.end(), bytes.begin() + 4);
    return bytes;
}
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
    return Frame(body, static_cast<uint32_t>(body.size()));
}

constexpr std::size_t kFrameHeaderSize = 4;

// The length a frame header announces, or -1 when the header lacks the marker.
inline int FrameLength(const uint8_t* header) {
    if (header[0] != 'N' || header[1] != 'L') return -1;
    return (header[2] << 8) | header[3];
}

// One use of the library with the IP driver and loopback binding for each test.
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nlInit());
        nlSelectNetwork(NL_IP);
        const NLaddress loopback = Loopback();
        nlSetLocalAddr(&loopback);
    }
    void TearDown() override { nlShutdown(); }

    // A listening socket of the given type on a free loopback port.
    NLsocket Listen(NLenum type) {
        const NLsocket socket = nlOpen(0, type);
        EXPECT_NE(socket, NL_INVALID);
        EXPECT_TRUE(nlListen(socket));
        return socket;
    }
    static NLushort PortOf(NLsocket socket) {
        NLaddress local;
        EXPECT_TRUE(nlGetLocalAddr(socket, &local));
        return local.port;
    }
    // Accepts the next connection, waiting at most 5 s.
    static NLsocket AcceptWhenReady(NLsocket listener) {
        for (int i = 0; i < 500; ++i) {
            const NLsocket accepted = nlAcceptConnection(listener);
            if (accepted != NL_INVALID) return accepted;
            usleep(10000);
        }
        return NL_INVALID;
    }
};

}  // namespace nltest
