// Session tests on 127.0.0.1 only: a fixture with a host record and a member record in one
// process (each with its own network thread), hosting on a port the system picks, bounded waits for messages,
// and a scripted fake host over raw sockets for replies a real host never sends. Every wait
// ends by itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hawknl/loopback.h"
#include "net/network_session.h"
#include "net/session_commands.h"

namespace nettest {

// A TCP socket bound to 127.0.0.1 on a port the system picks; `port` receives that port.
inline int BindLoopbackSocket(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback port held by a bound socket that does not listen: a connection there is refused,
// and no other socket can take the port while this lives.
class UnlistenedPort {
public:
    UnlistenedPort() : fd_(BindLoopbackSocket(port_)) {}
    ~UnlistenedPort() { close(fd_); }
    UnlistenedPort(const UnlistenedPort&) = delete;
    UnlistenedPort& operator=(const UnlistenedPort&) = delete;
    uint16_t port() const { return port_; }

private:
    uint16_t port_ = 0;
    int fd_;
};

// Hosts on a port the system picks, so no other process can hold it; the port, or 0 when
// hosting failed.
inline uint16_t HostOnFreePort(NetworkSession& session) {
    return HostSessionOnPort(session, 0) == 1.0 ? SessionListenPort(session) : 0;
}

inline BasicString PortText(uint16_t port) { return BasicString(static_cast<int>(port)); }

// Polls until `done` holds, at most about five seconds (or `seconds`).
inline bool Eventually(const std::function<bool()>& done, int seconds = 5) {
    for (int i = 0; i < seconds * 200; ++i) {
        if (done()) return true;
        usleep(5000);
    }
    return done();
}

// The next message for a local player, waiting for it; "" when none came.
inline std::string AwaitMessage(NetworkSession& session, const char* id) {
    std::string text;
    Eventually([&] {
        text = ReceiveMessage(session, BasicString(id)).CStr();
        return !text.empty();
    });
    return text;
}

// How many texts of `length` bytes a local player's message queue holds.
inline std::size_t TextsThatFit(std::size_t length) { return kMaxQueuedMessageBytes / MessageQueue::Charge(length); }

inline NetPacket Packet(uint8_t kind, int32_t a, int32_t b) {
    NetPacket packet;
    packet.SetKind(kind);
    packet.SetA(a);
    packet.SetB(b);
    return packet;
}

// A packet's first `wireSize` bytes as one frame on the wire.
inline std::vector<uint8_t> WireFrame(const NetPacket& packet, int32_t wireSize) {
    return nltest::Frame(std::vector<uint8_t>(packet.bytes, packet.bytes + wireSize));
}
inline std::vector<uint8_t> WireFrame(const NetPacket& packet) { return WireFrame(packet, packet.WireSize()); }

inline void SendPacket(const nltest::RawPeer& peer, const NetPacket& packet, int32_t wireSize) {
    peer.Send(WireFrame(packet, wireSize));
}
inline void SendPacket(const nltest::RawPeer& peer, const NetPacket& packet) {
    SendPacket(peer, packet, packet.WireSize());
}

// The next framed packet from the host (a packet with kind 0 when none came).
inline NetPacket ReadPacketFrom(const nltest::RawPeer& peer) {
    NetPacket packet;
    packet.SetKind(0);
    const std::vector<uint8_t> header = peer.Receive(nltest::kFrameHeaderSize);
    if (header.size() != nltest::kFrameHeaderSize) return packet;
    const int length = nltest::FrameLength(header.data());
    if (length < 0 || length > kNetPacketSize) return packet;
    const std::vector<uint8_t> body = peer.Receive(static_cast<std::size_t>(length));
    if (body.size() != static_cast<std::size_t>(length)) return packet;
    std::memcpy(packet.bytes, body.data(), body.size());
    packet.AcceptReceived(length);
    return packet;
}

// A register packet for a named player, as a member sends it; with `name` null, for an
// anonymous player, who hears no broadcasts.
inline NetPacket Registration(const char* name) {
    NetPacket registration = Packet(kPacketRegister, 0, 0);
    EncodePlayerRecord(name == nullptr, name ? name : "", registration.Payload());
    registration.SetLength(kPlayerRecordSize);
    return registration;
}

// Registers a player over a raw connection (null `name`: an anonymous one); its id, or 0 when
// none came.
inline int32_t RegisterOver(const nltest::RawPeer& peer, const char* name) {
    SendPacket(peer, Registration(name));
    const NetPacket assigned = ReadPacketFrom(peer);
    return assigned.Kind() == kPacketIdAssigned ? assigned.A() : 0;
}

// Joins and leaves `count` times with the given poll sleep; how many joins succeeded.
inline int JoinsThatSucceed(NetworkSession& member, uint16_t port, long pollSleepNs, int count) {
    member.replyPollSleepNs = pollSleepNs;
    int joined = 0;
    for (int i = 0; i < count; ++i) {
        if (JoinSession(member, "127.0.0.1", PortText(port)) == 1.0) ++joined;
        ResetSession(member);
    }
    member.replyPollSleepNs = 2000000;
    return joined;
}

// Two uses of the network library for the whole test, so that one record's restart of the
// library (shutdown, init) never closes the other record's sockets, as it would in a process
// with one session; loopback is the bind address.
class SessionTest : public ::testing::Test {
protected:
    static constexpr int kLibraryUses = 2;

    void SetUp() override {
        for (int i = 0; i < kLibraryUses; ++i) ASSERT_TRUE(nlInit());
        nlSelectNetwork(NL_IP);
        const NLaddress loopback = nltest::Loopback();
        nlSetLocalAddr(&loopback);
        // Waits long enough for a busy machine; the number of polls stays 250.
        host_.replyPollSleepNs = member_.replyPollSleepNs = 2000000;
    }
    void TearDown() override {
        ResetSession(member_);
        ResetSession(host_);
        for (int i = 0; i < kLibraryUses; ++i) nlShutdown();
    }

    // Hosts on a free port and joins it; the member's anonymous requester gets the first id
    // after the host's own players.
    void HostAndJoin() {
        port_ = HostOnFreePort(host_);
        ASSERT_NE(port_, 0);
        ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0);
    }

    NetworkSession host_;
    NetworkSession member_;
    uint16_t port_ = 0;
};

// A host that speaks frames over raw sockets and answers as its script says: one connection,
// packets handed to `onPacket` in order, which may send replies. It can also stream empty frames
// at the member from a thread of its own, between whole frames of its replies.
class FakeHost {
public:
    using Script = std::function<void(const NetPacket&, FakeHost&)>;

    explicit FakeHost(Script onPacket) : onPacket_(std::move(onPacket)) {
        listener_ = BindLoopbackSocket(port_);
        listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeHost() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        if (flood_.joinable()) flood_.join();
        if (connection_ >= 0) close(connection_);
        close(listener_);
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    uint16_t port() const { return port_; }

    void Send(NetPacket packet) {
        packet.SetTag();
        const std::vector<uint8_t> body(packet.bytes, packet.bytes + packet.WireSize());
        SendBytes(nltest::Frame(body));
    }
    // Whole frames at once, never interleaved with another thread's. False once the
    // connection is gone or the fake host stops.
    bool SendBytes(const std::vector<uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(sendMutex_);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            if (stop_) return false;
            const ssize_t n = send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return false;
            }
        }
        return true;
    }
    // Streams empty frames as fast as the member takes them, once connected, until the
    // connection or the fake host ends. The fake host's send buffer is kept small, so its
    // replies wait behind what the member has not taken yet rather than behind megabytes that
    // are only queued.
    void StreamEmptyFrames() {
        flood_ = std::thread([this] {
            std::vector<uint8_t> chunk;
            for (int i = 0; i < 4096; ++i) chunk.insert(chunk.end(), {'N', 'L', 0, 0});
            while (connection_ < 0 && !stop_) usleep(1000);
            const int sendBuffer = 16 * 1024;
            setsockopt(connection_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            while (SendBytes(chunk)) {
            }
        });
    }
    // Ends the connection to the member, as a host that goes away does.
    void CloseConnection() {
        if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
    }
    static NetPacket Reply(const NetPacket& request, uint8_t kind) {
        NetPacket reply;
        reply.SetKind(kind);
        reply.SetA(request.B());
        return reply;
    }
    // Every packet seen so far.
    std::vector<NetPacket> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    bool ReceiveAll(uint8_t* bytes, std::size_t n) {
        std::size_t have = 0;
        while (have < n && !stop_) {
            const ssize_t got = recv(connection_, bytes + have, n - have, 0);
            if (got == 0) return false;
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return false;
            }
            have += static_cast<std::size_t>(got);
        }
        return have == n;
    }
    void Serve() {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        timeval wait{0, 50000};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        connection_ = connection;
        while (!stop_) {
            uint8_t header[nltest::kFrameHeaderSize];
            if (!ReceiveAll(header, sizeof header)) break;
            const int length = nltest::FrameLength(header);
            NetPacket packet;
            if (length < 0 || length > kNetPacketSize || !ReceiveAll(packet.bytes, static_cast<std::size_t>(length))) {
                break;
            }
            packet.AcceptReceived(static_cast<int32_t>(length));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(packet);
            }
            onPacket_(packet, *this);
        }
    }

    Script onPacket_;
    int listener_ = -1;
    std::atomic<int> connection_{-1};
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::thread flood_;
    std::mutex sendMutex_;
    std::mutex mutex_;
    std::vector<NetPacket> seen_;
};

// The script part every fake host shares: ids from `firstId` for registrations, hello answered.
inline void AnswerRegisterAndHello(const NetPacket& packet, FakeHost& host, int32_t* nextId) {
    if (packet.Kind() == kPacketRegister) {
        NetPacket assigned;
        assigned.SetKind(kPacketIdAssigned);
        assigned.SetA((*nextId)++);
        host.Send(assigned);
    } else if (packet.Kind() == kPacketHello) {
        NetPacket reply = FakeHost::Reply(packet, kPacketHello);
        reply.SetPayloadNumber(1);
        host.Send(reply);
    }
}

// A fake host that gives ids, answers the hello, and answers every count request with `count`.
inline FakeHost::Script CountingHost(int32_t* nextId, int32_t count) {
    return [nextId, count](const NetPacket& packet, FakeHost& host) {
        AnswerRegisterAndHello(packet, host, nextId);
        if (packet.Kind() == kPacketPlayerCount) {
            NetPacket reply = FakeHost::Reply(packet, kPacketPlayerCount);
            reply.SetPayloadNumber(count);
            host.Send(reply);
        }
    };
}

}  // namespace nettest
