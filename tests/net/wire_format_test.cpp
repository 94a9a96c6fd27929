// What a peer built on the real HawkNL sees of a session: every packet framed as 'N', 'L' and a
// 16-bit big-endian length, and a connection that loses step dropped alone.
#include <string>

#include "net/session_fixture.h"

namespace nettest {
namespace {

TEST_F(SessionTest, HostSpeaksHawkNLFramesBothWays) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    nltest::RawPeer peer(port_);
    ASSERT_TRUE(peer.connected());

    // In: a register packet of 172 bytes behind the header 'N' 'L' 00 AC.
    const NetPacket registration = Registration("Mallory");
    std::vector<uint8_t> in = {'N', 'L', 0x00, 0xAC};
    in.insert(in.end(), registration.bytes, registration.bytes + 172);
    peer.Send(in);

    // Out: the id packet, 20 bytes behind 'N' 'L' 00 14: tag, kind 2, n = 0, A = 101, B = 0,
    // three filler bytes.
    const std::vector<uint8_t> expected = {'N', 'L', 0x00, 0x14, 'Z', 'Q', 'V', 'N', 0x02, 0, 0, 0, 0,
                                           0x65, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(peer.Receive(expected.size()), expected);
}

TEST_F(SessionTest, MemberFramesItsPacketsForTheHost) {
    int32_t nextId = 100;
    FakeHost fake([&](const NetPacket& packet, FakeHost& host) { AnswerRegisterAndHello(packet, host, &nextId); });
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 1.0);
    // The fake host reads only frames with the marker; it saw the registration and the hello.
    const std::vector<NetPacket> seen = fake.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Kind(), kPacketRegister);
    EXPECT_EQ(seen[1].Kind(), kPacketHello);
    EXPECT_EQ(seen[1].B(), 100);
}

// A member whose stream loses step (a frame without 'N' 'L') is dropped with its players; the
// other member and the host's own players carry on.
TEST_F(SessionTest, ConnectionOutOfStepIsDroppedAlone) {
    HostAndJoin();
    ASSERT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "102");
    ASSERT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "103");
    nltest::RawPeer peer(port_);
    ASSERT_TRUE(peer.connected());
    ASSERT_EQ(RegisterOver(peer, "Mallory"), 104);
    ASSERT_EQ(RequestPlayerCount(member_), 3.0);

    NetPacket text = Packet(kPacketText, 102, 104);
    text.SetPayloadText("2-byte framing", 14);
    std::vector<uint8_t> unmarked = {0x00, 0x22};
    unmarked.insert(unmarked.end(), text.bytes, text.bytes + text.WireSize());
    peer.Send(unmarked);
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_TRUE(Eventually([&] { return RequestPlayerCount(member_) == 2.0; }));
    EXPECT_STREQ(RequestPlayerName(member_, "104").CStr(), "NO_DATA");

    EXPECT_EQ(SendTextMessage(member_, "103", "102", "still here"), 1.0);
    EXPECT_EQ(AwaitMessage(host_, "102"), "still here");
    EXPECT_EQ(SendTextMessage(host_, "102", "103", "so am I"), 1.0);
    EXPECT_EQ(AwaitMessage(member_, "103"), "so am I");
}

}  // namespace
}  // namespace nettest
