// Floods from hostile peers leave memory bounded and the session working: texts for a player
// who never reads, unrequested replies and texts from a host, registrations without end over
// one connection, broadcasts to members who never read; one member flooding a player does not
// push out what others send it; and a host that runs out of descriptors while accepting keeps
// its session.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "net/network_thread.h"
#include "net/session_fixture.h"
#include "support/loopback_attacker.h"

namespace nettest {
namespace {

constexpr long kMemoryBound = 32L << 20;
constexpr int kFloodSeconds = 60;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORBEL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORBEL_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef QUORBEL_SANITIZER_ALLOCATOR
// The sanitizer runtime's count of bytes handed out and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The memory this process holds: its resident memory after handing freed memory back. Under
// a sanitizer, which keeps freed memory in quarantine and maps shadow memory, the bytes its
// allocator has handed out and not had back stand in for it.
long MemoryInUse() {
#ifdef QUORBEL_SANITIZER_ALLOCATOR
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    return ResidentBytes();
#endif
}

// Messages waiting for a local player.
std::size_t Waiting(NetworkSession& session, int32_t id) {
    SessionLock lock(session);
    for (const NetPlayer& player : session.localPlayers) {
        if (player.id == id) return player.messages.size();
    }
    return 0;
}

// The bytes all local players' message queues hold.
std::size_t MachineQueueBytes(NetworkSession& session) {
    SessionLock lock(session);
    std::size_t bytes = 0;
    for (const NetPlayer& player : session.localPlayers) bytes += player.messages.bytes();
    return bytes;
}

// Whether the newest message waiting for a local player reads `text`.
bool LastWaitingIs(NetworkSession& session, int32_t id, const char* text) {
    SessionLock lock(session);
    for (const NetPlayer& player : session.localPlayers) {
        if (player.id == id) return !player.messages.empty() && player.messages.back().text == text;
    }
    return false;
}

constexpr int kSerialDigits = 10;

void WriteSerial(NetPacket& packet, long serial) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*ld", kSerialDigits, serial % 10000000000L);
    std::memcpy(packet.Payload(), digits, kSerialDigits);
}

// The sender and serial of the newest message waiting for a local player; {0, 0} when none.
std::pair<int32_t, long> NewestSerial(NetworkSession& session, int32_t id) {
    SessionLock lock(session);
    for (const NetPlayer& player : session.localPlayers) {
        if (player.id != id || player.messages.empty()) continue;
        const QueuedText& newest = player.messages.back();
        return {newest.sender, std::strtol(newest.text.substr(0, kSerialDigits).c_str(), nullptr, 10)};
    }
    return {0, 0};
}

// Reads a player's messages until `text` comes; false when it never does.
bool ArrivesAmongWaiting(NetworkSession& session, const char* id, const std::string& text) {
    for (std::size_t i = 0; i <= TextsThatFit(0); ++i) {
        if (AwaitMessage(session, id) == text) return true;
    }
    return false;
}

NetPacket Text(int32_t to, int32_t from, const char* text) {
    NetPacket packet = Packet(kPacketText, to, from);
    packet.SetPayloadText(text, static_cast<int32_t>(std::strlen(text)));
    return packet;
}

void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

TEST_F(SessionTest, TextsForAPlayerWhoNeverReadsStayBounded) {
    HostAndJoin();
    ASSERT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "102");
    ASSERT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "103");
    nltest::RawPeer peer(port_);
    ASSERT_EQ(RegisterOver(peer, "Mallory"), 104);
    std::vector<uint8_t> flood;
    const std::vector<uint8_t> one = WireFrame(Text(102, 104, "xx"));
    for (int i = 0; i < 200000; ++i) Append(flood, one);
    Append(flood, WireFrame(Text(102, 104, "end")));
    const long before = MemoryInUse();

    peer.Send(flood);
    ASSERT_TRUE(Eventually([&] { return LastWaitingIs(host_, 102, "end"); }, kFloodSeconds));
    EXPECT_LT(MemoryInUse() - before, kMemoryBound);

    EXPECT_EQ(SendTextMessage(member_, "103", "102", "normal"), 1.0);
    EXPECT_TRUE(ArrivesAmongWaiting(host_, "102", "normal"));
}

TEST_F(SessionTest, HostileHostsRepliesAndTextsStayBounded) {
    int32_t nextId = 100;
    FakeHost fake(CountingHost(&nextId, 7));
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 1.0);
    ASSERT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "101");

    // Replies nobody asked for, texts for Bob who does not read, texts for the anonymous
    // requester (100), who never reads.
    NetPacket reply = Packet(kPacketPlayerCount, 100, 0);
    reply.SetPayloadNumber(1);
    const std::vector<uint8_t> frames[] = {WireFrame(reply), WireFrame(Text(101, 0, "xx")),
                                           WireFrame(Text(100, 0, "xx"))};
    std::vector<uint8_t> flood;
    for (int i = 0; i < 100000; ++i) Append(flood, frames[i % 3]);
    Append(flood, WireFrame(Text(101, 0, "end")));
    const long before = MemoryInUse();

    ASSERT_TRUE(fake.SendBytes(flood));
    ASSERT_TRUE(Eventually([&] { return LastWaitingIs(member_, 101, "end"); }, kFloodSeconds));
    EXPECT_LT(MemoryInUse() - before, kMemoryBound);

    EXPECT_EQ(RequestPlayerCount(member_), 7.0);
    fake.Send(Text(101, 0, "normal"));
    EXPECT_TRUE(ArrivesAmongWaiting(member_, "101", "normal"));
}

TEST_F(SessionTest, RegistrationsOverOneConnectionAreCapped) {
    HostAndJoin();
    nltest::RawPeer peer(port_);
    ASSERT_EQ(RegisterOver(peer, "First"), 102);
    const std::vector<uint8_t> one = WireFrame(Registration("Mallory"));
    constexpr int kBatch = 1000;
    std::vector<uint8_t> batch;
    for (int i = 0; i < kBatch; ++i) Append(batch, one);
    const long before = MemoryInUse();

    // The host answers every registration in order: ids while the connection has room, then -1.
    // Answers are read batch by batch, so none is lost to a full send buffer.
    int ids = 0;
    int refused = 0;
    for (int sent = 0; sent < 50000; sent += kBatch) {
        peer.Send(batch);
        for (int i = 0; i < kBatch; ++i) {
            const NetPacket answer = ReadPacketFrom(peer);
            ASSERT_EQ(answer.Kind(), kPacketIdAssigned);
            ++(answer.A() >= 0 ? ids : refused);
        }
    }
    EXPECT_EQ(ids, kMaxPlayersPerConnection - 1);
    EXPECT_EQ(refused, 50000 - ids);
    SendPacket(peer, Packet(kPacketPlayerCount, 0, 102));
    const NetPacket answer = ReadPacketFrom(peer);
    ASSERT_EQ(answer.Kind(), kPacketPlayerCount);
    EXPECT_EQ(answer.PayloadNumber(), kMaxPlayersPerConnection);
    EXPECT_LT(MemoryInUse() - before, kMemoryBound);

    // Everyone else still registers and talks.
    const std::string alice = std::to_string(102 + kMaxPlayersPerConnection);
    const std::string bob = std::to_string(103 + kMaxPlayersPerConnection);
    ASSERT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), alice.c_str());
    ASSERT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), bob.c_str());
    EXPECT_EQ(SendTextMessage(member_, bob.c_str(), alice.c_str(), "normal"), 1.0);
    EXPECT_EQ(AwaitMessage(host_, alice.c_str()), "normal");
}

// Sends one packet over a raw connection, over and over, from a thread of its own, until the
// connection ends. A numbered stream writes each copy's serial, from 1, over its text's start.
class PacketStream {
public:
    PacketStream(const nltest::RawPeer& peer, const NetPacket& packet, bool numbered = false) : peer_(peer) {
        thread_ = std::thread([this, packet, numbered] {
            NetPacket copy = packet;
            std::vector<uint8_t> chunk;
            for (long serial = 1;;) {
                chunk.clear();
                for (int i = 0; i < 64; ++i) {
                    if (numbered) WriteSerial(copy, serial++);
                    Append(chunk, WireFrame(copy));
                }
                if (!peer_.TrySend(chunk)) return;
            }
        });
    }
    ~PacketStream() {
        peer_.Shutdown();
        thread_.join();
    }

private:
    const nltest::RawPeer& peer_;
    std::thread thread_;
};

// One member floods a player; another sends it numbered texts, a few in flight at a time, while
// the program reads continuously. Every one of them arrives, in order.
TEST_F(SessionTest, OneFlooderDoesNotPushOutAPlayersOtherSenders) {
    HostAndJoin();
    ASSERT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "102");
    ASSERT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "103");
    nltest::RawPeer flooder(port_);
    ASSERT_EQ(RegisterOver(flooder, "Mallory"), 104);
    const PacketStream flood(flooder, Text(103, 104, "flood"));
    ASSERT_TRUE(Eventually([&] { return LastWaitingIs(member_, 103, "flood"); }));

    constexpr int kTexts = 300;
    constexpr int kInFlight = 16;
    int sent = 0;
    int received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received < kTexts && std::chrono::steady_clock::now() < deadline) {
        while (sent < kTexts && sent - received < kInFlight) {
            ASSERT_EQ(SendTextMessage(host_, "102", "103", std::to_string(sent++).c_str()), 1.0);
        }
        const std::string text = ReceiveMessage(member_, "103").CStr();
        if (text.empty() || text == "flood") continue;
        ASSERT_EQ(text, std::to_string(received)) << "nothing lost, nothing out of order";
        ++received;
    }
    EXPECT_EQ(received, kTexts);
}

// Members that register and never read, sent every broadcast of a flooding member: the host
// holds at most its bound for them, and cuts each off rather than lose a packet.
TEST_F(SessionTest, BroadcastsToMembersWhoNeverReadStayBounded) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    ASSERT_EQ(RequestPlayerCount(host_), 0.0);
    const long before = MemoryInUse();
    std::vector<std::unique_ptr<nltest::RawPeer>> sinks;
    for (int i = 0; i < kMaxHostConnections - 3; ++i) {
        // Each from an address of its own: one address holds at most half the places.
        sinks.push_back(std::make_unique<nltest::RawPeer>(port_, 4096, 0x7F00000A + static_cast<uint32_t>(i)));
        ASSERT_GT(RegisterOver(*sinks.back(), "Sink"), 0);
    }
    nltest::RawPeer flooder(port_);
    const int32_t flooderId = RegisterOver(flooder, "Mallory");
    ASSERT_GT(flooderId, 0);
    const std::string text(kNetMaxPayload, 'b');
    NetPacket broadcast = Packet(kPacketText, -1, flooderId);
    broadcast.SetPayloadText(text.c_str(), kNetMaxPayload);

    long peak = 0;
    {
        const PacketStream flood(flooder, broadcast);
        EXPECT_TRUE(Eventually(
            [&] {
                peak = std::max(peak, MemoryInUse() - before);
                return RequestPlayerCount(host_) == 1.0;
            },
            kFloodSeconds))
            << "every sink was cut off";
    }
    EXPECT_LT(peak, kMemoryBound);
    RecordProperty("peak_bytes", std::to_string(peak));
    for (const auto& sink : sinks) EXPECT_TRUE(sink->SeesClose());
}

// Members flooding broadcasts at many of the host's own players, more than the host's side of
// its own session takes in a pass: the host serves its own players without its connection to
// itself, so nothing cuts that connection; the session goes on and its players still hear
// others. The flooders and the quiet sender are anonymous, so none of them hears broadcasts
// and none is cut off for not reading.
TEST_F(SessionTest, BroadcastFloodDoesNotEndTheHostsSession) {
    constexpr int kHostPlayers = 48;
    constexpr int kFlooders = 8;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    std::vector<std::string> own;
    for (int i = 0; i < kHostPlayers; ++i) {
        own.push_back(AddLocalPlayer(host_, "Own").CStr());
        ASSERT_GT(std::atoi(own.back().c_str()), 0);
    }
    std::vector<std::unique_ptr<nltest::RawPeer>> flooders;
    std::vector<int32_t> flooderIds;
    for (int i = 0; i < kFlooders; ++i) {
        flooders.push_back(std::make_unique<nltest::RawPeer>(port_));
        flooderIds.push_back(RegisterOver(*flooders.back(), nullptr));
        ASSERT_GT(flooderIds.back(), 0);
    }
    nltest::RawPeer quiet(port_);
    const int32_t quietId = RegisterOver(quiet, nullptr);
    ASSERT_GT(quietId, 0);
    const std::string text(kNetMaxPayload, 'b');
    std::vector<std::unique_ptr<PacketStream>> floods;
    for (int i = 0; i < kFlooders; ++i) {
        NetPacket broadcast = Packet(kPacketText, -1, flooderIds[i]);
        broadcast.SetPayloadText(text.c_str(), kNetMaxPayload);
        floods.push_back(std::make_unique<PacketStream>(*flooders[i], broadcast, true));
    }
    const int32_t last = std::atoi(own.back().c_str());
    const auto running = [&] {
        SessionLock lock(host_);
        return host_.running != 0;
    };
    // The flood fills what the machine's queues may hold together.
    const auto full = [&] { return MachineQueueBytes(host_) + MessageQueue::Charge(kNetMaxPayload) > kMaxQueuedMessageBytesPerMachine; };
    EXPECT_TRUE(Eventually([&] { return full() || !running(); }));
    // The flood goes on past the full queues until one flooder alone had a queue's worth more
    // broadcasts routed: far more copies than the host's connection to itself could have held.
    std::map<int32_t, long> firstSeen;
    EXPECT_TRUE(Eventually(
        [&] {
            const std::pair<int32_t, long> newest = NewestSerial(host_, last);
            const long first = firstSeen.emplace(newest.first, newest.second).first->second;
            return newest.second - first >= static_cast<long>(TextsThatFit(kNetMaxPayload)) || !running();
        },
        kFloodSeconds));
    ASSERT_TRUE(running()) << "the host's session goes on under the flood";
    ASSERT_TRUE(full()) << "the flood came";

    // Read as a program that keeps reading does, while the flood goes on.
    SendPacket(quiet, Text(last, quietId, "heard"));
    EXPECT_TRUE(Eventually([&] {
        for (std::size_t i = 0; i <= TextsThatFit(kNetMaxPayload); ++i) {
            const std::string message = ReceiveMessage(host_, own.back().c_str()).CStr();
            if (message == "heard") return true;
            if (message.empty()) break;
        }
        return false;
    }));
    floods.clear();
    EXPECT_TRUE(running());
    EXPECT_EQ(RequestPlayerCount(host_), static_cast<double>(kHostPlayers));
}

// A program that registers more players than a connection may hold is told at once, and the
// registrations after it still get their own ids.
TEST_F(SessionTest, ARefusedRegistrationFailsAtOnceAndKeepsTheOrder) {
    HostAndJoin();
    std::string bob;
    // The member's connection already carries its anonymous requester.
    for (int i = 1; i < kMaxPlayersPerConnection; ++i) {
        bob = AddLocalPlayer(member_, "Bob").CStr();
        ASSERT_GE(std::atoi(bob.c_str()), 0) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(AddLocalPlayer(member_, "Carol").CStr(), "-1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Once a place is free, the member's next registration gets its own answer, not Carol's.
    RemovePlayer(member_, bob.c_str());
    const std::string dave = AddLocalPlayer(member_, "Dave").CStr();
    ASSERT_GE(std::atoi(dave.c_str()), 0);
    const std::string alice = AddLocalPlayer(host_, "Alice").CStr();
    ASSERT_GE(std::atoi(alice.c_str()), 0);
    EXPECT_EQ(SendTextMessage(member_, dave.c_str(), alice.c_str(), "normal"), 1.0);
    EXPECT_EQ(AwaitMessage(host_, alice.c_str()), "normal");
}

struct FloodIds {
    const char* name;
    int ids;  // player ids the flooding connection sends from
};

void PrintTo(const FloodIds& row, std::ostream* out) { *out << row.name; }

class FairShareTest : public SessionTest, public ::testing::WithParamInterface<FloodIds> {};

// A player who does not read for a while, as during a load, has texts from a member waiting when
// one connection floods it from its players. However many ids that connection sends from, it is
// one sender: its own oldest texts make room for its new ones, and the member's all stay.
TEST_P(FairShareTest, AFloodingConnectionIsOneSenderHoweverManyIds) {
    constexpr int kTexts = 100;
    HostAndJoin();
    const std::string alice = AddLocalPlayer(host_, "Alice").CStr();
    const std::string bob = AddLocalPlayer(member_, "Bob").CStr();
    const int32_t aliceId = std::atoi(alice.c_str());
    ASSERT_GT(aliceId, 0);
    nltest::RawPeer flooder(port_);
    std::vector<int32_t> ids;
    for (int i = 0; i < GetParam().ids; ++i) {
        ids.push_back(RegisterOver(flooder, "Mallory"));
        ASSERT_GT(ids.back(), 0);
    }
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_EQ(SendTextMessage(member_, bob.c_str(), alice.c_str(), std::to_string(i).c_str()), 1.0);
    }
    ASSERT_TRUE(Eventually([&] { return Waiting(host_, aliceId) == kTexts; }));
    std::vector<uint8_t> flood;
    for (std::size_t i = 0; i < 2 * TextsThatFit(std::strlen("flood")); ++i) Append(flood, WireFrame(Text(aliceId, ids[i % ids.size()], "flood")));
    Append(flood, WireFrame(Text(aliceId, ids.back(), "end")));
    flooder.Send(flood);
    ASSERT_TRUE(Eventually([&] { return LastWaitingIs(host_, aliceId, "end"); }));

    int kept = 0;
    for (;;) {
        const std::string text = ReceiveMessage(host_, alice.c_str()).CStr();
        if (text.empty()) break;
        if (text == "flood" || text == "end") continue;
        EXPECT_EQ(text, std::to_string(kept)) << "in order";
        ++kept;
    }
    RecordProperty("member_texts_lost", kTexts - kept);
    EXPECT_EQ(kept, kTexts);
}

INSTANTIATE_TEST_SUITE_P(Floods, FairShareTest,
                         ::testing::Values(FloodIds{"OneId", 1}, FloodIds{"SixtyFourIds", kMaxPlayersPerConnection}),
                         [](const ::testing::TestParamInfo<FloodIds>& param) { return std::string(param.param.name); });

// Commands on a record without a running session keep nothing, since no thread would ever take
// what they queued: a program polling the player count every frame with no session stays at
// its size.
TEST_F(SessionTest, CommandsWithoutASessionKeepNothing) {
    constexpr int kCalls = 200000;
    const long before = MemoryInUse();
    for (int i = 0; i < kCalls; ++i) {
        if (std::string(AddLocalPlayer(member_, "Idle").CStr()) != "-1") FAIL() << i;
        if (RequestPlayerCount(member_) != 0.0 || std::string(RequestPlayerId(member_, 0).CStr()) != "0" ||
            std::string(RequestPlayerName(member_, "101").CStr()) != "NO_DATA") {
            FAIL() << i;
        }
    }
    const long grown = MemoryInUse() - before;
    RecordProperty("bytes_grown", std::to_string(grown));
    EXPECT_LT(grown, 1L << 20);
    SessionLock lock(member_);
    EXPECT_TRUE(member_.localPlayers.empty());
}

// Out of descriptors, accepting fails for a while; once one is free the caller waiting in the
// queue is taken and the session goes on.
TEST_F(SessionTest, AcceptOutOfDescriptorsIsNotTheEndOfTheSession) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    // An answer over the host's own connection: it is accepted (and the anonymous requester
    // registered) before the descriptors run out, so the answers below can come.
    NetPacket hello = Packet(kPacketHello, 0, 0);
    ASSERT_TRUE(SendAndAwaitReply(host_, hello));
    nltest::RawPeer peer(port_);
    ASSERT_TRUE(peer.connected());
    {
        nltest::DescriptorsExhausted exhausted;
        ASSERT_TRUE(exhausted.active());
        // Two answers from the host's thread: the pass that gave the second began after the
        // first came, so it tried to accept the waiting caller with no descriptor free.
        for (int answer = 0; answer < 2; ++answer) {
            hello = Packet(kPacketHello, 0, 0);
            ASSERT_TRUE(SendAndAwaitReply(host_, hello)) << answer;
        }
    }

    // The ids after the host's anonymous requester.
    const int32_t requester = host_.localPlayerId;
    ASSERT_GT(requester, 0);
    EXPECT_EQ(RegisterOver(peer, "Late"), requester + 1);
    EXPECT_EQ(std::string(AddLocalPlayer(host_, "Alice").CStr()), std::to_string(requester + 2));
}

}  // namespace
}  // namespace nettest
