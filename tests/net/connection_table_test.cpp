// The host's 100 connections cannot be held by peers that never register: a full table gives
// the place of its oldest connection without a player to a new caller, and such connections,
// like one whose frame stalls, are closed after a while. Connections with players keep theirs.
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

// Fills the host's table (its own connection is one) with raw peers that each send `bytes`.
Peers FillTable(uint16_t port, const std::vector<uint8_t>& bytes) {
    Peers peers;
    for (int i = 1; i < kMaxHostConnections; ++i) {
        peers.push_back(std::make_unique<nltest::RawPeer>(port));
        EXPECT_TRUE(peers.back()->connected());
        if (!bytes.empty()) peers.back()->Send(bytes);
    }
    return peers;
}

// Whatever the peers holding the table send short of a registration (nothing, part of a header,
// the start of the largest frame), a member still joins and plays, in the oldest one's place.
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
        Peers peers = FillTable(port_, idler.bytes);
        ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0) << idler.name;
        EXPECT_TRUE(peers.front()->SeesClose()) << idler.name;
        const std::string bob = AddLocalPlayer(member_, "Bob").CStr();
        EXPECT_GT(std::atoi(bob.c_str()), 0) << idler.name;
        EXPECT_STREQ(RequestPlayerName(member_, bob.c_str()).CStr(), "Bob") << idler.name;
        ResetSession(member_);
    }
}

// When every connection has a player, a new caller is closed at once and the session goes on.
TEST_F(SessionTest, FullTableOfPlayersClosesTheNewCaller) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    Peers peers = FillTable(port_, {});
    for (const auto& peer : peers) ASSERT_GT(RegisterOver(*peer, "Holder"), 0);
    nltest::RawPeer late(port_);
    EXPECT_TRUE(late.SeesClose());
    EXPECT_EQ(RequestPlayerCount(host_), static_cast<double>(peers.size()));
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
