// The host's 100 connections cannot be held by peers that never register: a full table gives
// the place of its oldest connection without a player to a new caller, whatever its address,
// and such connections, like one whose frame stalls, are closed after a while. Connections with
// players keep theirs: when every place has one, the newcomer is closed.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "net/network_thread.h"
#include "net/session_fixture.h"

namespace nettest {
namespace {

using Peers = std::vector<std::unique_ptr<nltest::RawPeer>>;

// A loopback address of its own for the i-th peer (127.0.0.10 and on), so no address nears its
// share of the places.
uint32_t PeerAddress(int i) { return 0x7F00000A + static_cast<uint32_t>(i); }

// Opens `count` raw peers from addresses of their own; each sends `bytes`.
Peers OpenPeers(uint16_t port, int count, const std::vector<uint8_t>& bytes) {
    Peers peers;
    for (int i = 0; i < count; ++i) {
        peers.push_back(std::make_unique<nltest::RawPeer>(port, 0, PeerAddress(i)));
        EXPECT_TRUE(peers.back()->connected());
        if (!bytes.empty()) peers.back()->Send(bytes);
    }
    return peers;
}

// Whatever the peers holding the table send short of a registration (nothing, part of a header,
// the start of the largest frame), a member still joins and plays in the oldest one's place,
// also from an address that already has a member, whose connection stays.
TEST_F(SessionTest, PeersWithoutPlayersCannotLockMembersOut) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } idlers[] = {
        {"silent", {}},
        {"one header byte", {'N'}},
        {"three header bytes", {'N', 'L', 0x40}},
        {"a frame begun", {'N', 'L', 0x40, 0x00, 'Z'}},
    };
    for (const auto& idler : idlers) {
        port_ = HostOnFreePort(host_);
        ASSERT_NE(port_, 0) << idler.name;
        nltest::RawPeer neighbour(port_);
        ASSERT_GT(RegisterOver(neighbour, "Neighbour"), 0) << idler.name;
        Peers peers = OpenPeers(port_, kMaxHostConnections - 2, idler.bytes);
        ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0) << idler.name;
        EXPECT_TRUE(peers.front()->SeesClose()) << idler.name;
        const std::string bob = AddLocalPlayer(member_, "Bob").CStr();
        EXPECT_GT(std::atoi(bob.c_str()), 0) << idler.name;
        EXPECT_STREQ(RequestPlayerName(member_, bob.c_str()).CStr(), "Bob") << idler.name;
        EXPECT_STREQ(RequestPlayerName(member_, "101").CStr(), "Neighbour") << idler.name;
        ResetSession(member_);
    }
}

// Members with players are never closed to make room: four behind one address (a household
// behind NAT) keep their places when every other place has a player and newcomers call from
// fresh addresses; each newcomer is closed at once and a join fails.
TEST_F(SessionTest, FullTableOfPlayersClosesTheNewcomerNotAMember) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    Peers household;
    for (int i = 0; i < 4; ++i) {
        household.push_back(std::make_unique<nltest::RawPeer>(port_));
        ASSERT_GT(RegisterOver(*household.back(), "Household"), 0);
    }
    Peers others = OpenPeers(port_, kMaxHostConnections - 1 - 4, {});
    for (const auto& peer : others) ASSERT_GT(RegisterOver(*peer, "Holder"), 0);
    for (int i = 0; i < 3; ++i) {
        nltest::RawPeer late(port_, 0, PeerAddress(200 + i));
        EXPECT_TRUE(late.SeesClose()) << i;
    }
    EXPECT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 0.0);
    for (const auto& member : household) {
        SendPacket(*member, Packet(kPacketPlayerCount, 0, 101 + static_cast<int32_t>(&member - household.data())));
        const NetPacket count = ReadPacketFrom(*member);
        ASSERT_EQ(count.Kind(), kPacketPlayerCount);
        EXPECT_EQ(count.PayloadNumber(), kMaxHostConnections - 1);
    }
}

// Restores the layer's frame time after a test that shortened it.
class ShortFrameTime {
public:
    explicit ShortFrameTime(NLint milliseconds) { nlSetFrameTimeout(milliseconds); }
    ~ShortFrameTime() { nlSetFrameTimeout(10000); }
};

TEST_F(SessionTest, ConnectionsWithoutAPlayerOrWithAStalledFrameAreClosed) {
    host_.playerlessConnectionMs = 200;
    const ShortFrameTime frameTime(200);
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    nltest::RawPeer silent(port_);
    nltest::RawPeer stays(port_);
    const int32_t staying = RegisterOver(stays, "Stays");
    ASSERT_EQ(staying, 101);
    nltest::RawPeer leaves(port_);
    SendPacket(leaves, Packet(kPacketLeave, 0, RegisterOver(leaves, "Leaves")));
    nltest::RawPeer stalls(port_);
    ASSERT_EQ(RegisterOver(stalls, "Stalls"), 103);
    stalls.Send({'N', 'L', 0x00, 0x40, 'Z'});

    EXPECT_TRUE(silent.SeesClose());
    EXPECT_TRUE(leaves.SeesClose());
    EXPECT_TRUE(stalls.SeesClose());
    // The connection with a player is served still, and the host's own, which had none.
    SendPacket(stays, Packet(kPacketPlayerCount, 0, staying));
    const NetPacket count = ReadPacketFrom(stays);
    ASSERT_EQ(count.Kind(), kPacketPlayerCount);
    EXPECT_EQ(count.PayloadNumber(), 1) << "the stalled connection's player left with it";
    EXPECT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "104");
}

// A leave for an id the connection never held removes nothing, so it does not restart the
// connection's time without a player: sending such leaves does not keep a slot.
TEST_F(SessionTest, LeavesForAbsentPlayersDoNotKeepAConnection) {
    host_.playerlessConnectionMs = 200;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    nltest::RawPeer pretender(port_);
    const std::vector<uint8_t> leave = WireFrame(Packet(kPacketLeave, 0, 999));
    std::atomic<bool> sending{true};
    std::thread leaves([&] {
        while (sending && pretender.TrySend(leave)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    EXPECT_TRUE(pretender.SeesClose());
    sending = false;
    leaves.join();
}

}  // namespace
}  // namespace nettest
