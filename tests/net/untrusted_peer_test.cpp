// Peers are outside input. A raw peer speaking frames to a real host sends broken and spoofed
// packets and must change nothing; scripted fake hosts send what a real host never does:
// replies of the wrong kind, ids for registrations given up on, no answers at all.
#include <cstdlib>
#include <memory>
#include <string>

#include "net/network_thread.h"
#include "net/session_fixture.h"
#include "runtime/lib/last_sender.h"

namespace nettest {
namespace {

TEST_F(SessionTest, HostIgnoresBrokenAndSpoofedPackets) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    ASSERT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "101");
    nltest::RawPeer peer(port_);
    ASSERT_TRUE(peer.connected());

    NetPacket wrongTag = Packet(kPacketPlayerCount, 0, 101);
    std::memcpy(wrongTag.bytes, "ZQVX", 4);
    SendPacket(peer, wrongTag);
    SendPacket(peer, Packet(kPacketPlayerCount, 0, 101), 10);  // shorter than any packet
    NetPacket lying = Packet(kPacketText, 101, 101);
    lying.SetLength(2000);
    SendPacket(peer, lying, 20);
    NetPacket shortRegister = Packet(kPacketRegister, 0, 0);
    shortRegister.SetLength(100);
    SendPacket(peer, shortRegister);
    NetPacket spoofedText = Packet(kPacketText, 101, 101);
    spoofedText.SetPayloadText("spoofed", 7);
    SendPacket(peer, spoofedText);
    SendPacket(peer, Packet(kPacketLeave, 0, 101));
    SendPacket(peer, Packet(kPacketIdAssigned, 555, 0));
    SendPacket(peer, Packet(kPacketPlayerCount, 0, 101));  // asks as Alice, who is not on this line

    // A proper registration gets the next id: nothing above used one up.
    SendPacket(peer, Registration("Mallory"));
    const NetPacket assigned = ReadPacketFrom(peer);
    ASSERT_EQ(assigned.Kind(), kPacketIdAssigned);
    EXPECT_EQ(assigned.A(), 102);
    EXPECT_EQ(assigned.B(), 0);

    // Alice is still there: the spoofed leave did nothing.
    SendPacket(peer, Packet(kPacketPlayerCount, 0, 102));
    const NetPacket count = ReadPacketFrom(peer);
    ASSERT_EQ(count.Kind(), kPacketPlayerCount) << "no reply went to the spoofed request";
    EXPECT_EQ(count.A(), 102);
    EXPECT_EQ(count.PayloadNumber(), 2);

    // Alice's first message is the one Mallory signed as herself.
    NetPacket legit = Packet(kPacketText, 101, 102);
    legit.SetPayloadText("legit", 5);
    SendPacket(peer, legit);
    EXPECT_EQ(AwaitMessage(host_, "101"), "legit");
    EXPECT_EQ(gLastSenderId, 102);

    // A frame no packet can fill ends the connection, and Mallory with it.
    peer.Send({'N', 'L', 0xFF, 0xFF, 'Z', 'Q', 'V', 'N'});
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_TRUE(Eventually([&] { return RequestPlayerCount(host_) == 1.0; }));
    EXPECT_STREQ(AddLocalPlayer(host_, "Bob").CStr(), "104");
}

// No row outlives its connection: not when a member's registrations and the end of its stream
// are read together, nor when one of our members leaves right after registering.
TEST_F(SessionTest, NoRowOutlivesItsConnection) {
    HostAndJoin();
    std::vector<uint8_t> registrations;
    for (int i = 0; i < 15; ++i) {
        const std::vector<uint8_t> one = WireFrame(Registration("Gone"));
        registrations.insert(registrations.end(), one.begin(), one.end());
    }
    for (int c = 0; c < 20; ++c) {
        nltest::RawPeer peer(port_);
        ASSERT_TRUE(peer.connected());
        peer.Send(registrations);
        peer.EndSending();
        EXPECT_TRUE(peer.SeesClose()) << "the host saw the end of connection " << c;
    }
    for (int i = 0; i < 5; ++i) ASSERT_GE(std::atoi(AddLocalPlayer(member_, "Brief").CStr()), 0);
    ResetSession(member_);

    EXPECT_TRUE(Eventually([&] { return RequestPlayerCount(host_) == 0.0; }));
    ASSERT_GE(std::atoi(AddLocalPlayer(host_, "Alice").CStr()), 0);
    EXPECT_EQ(RequestPlayerCount(host_), 1.0);
}

TEST_F(SessionTest, JoinFailsWhenTheHostNeverAnswersTheHello) {
    int32_t nextId = 100;
    FakeHost fake([&](const NetPacket& packet, FakeHost& host) {
        if (packet.Kind() == kPacketRegister) AnswerRegisterAndHello(packet, host, &nextId);
    });
    member_.replyPollSleepNs = 20000;
    EXPECT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 0.0);
    EXPECT_EQ(member_.peerSocket, NL_INVALID);
    EXPECT_EQ(member_.running, 0);
    ASSERT_EQ(fake.Seen().size(), 2u);
    EXPECT_EQ(fake.Seen()[1].Kind(), kPacketHello);
    EXPECT_EQ(fake.Seen()[1].B(), 100);
}

TEST_F(SessionTest, JoinFailsWithoutAnIdAndSendsNoHello) {
    FakeHost fake([](const NetPacket&, FakeHost&) {});
    member_.replyPollSleepNs = 20000;
    EXPECT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 0.0);
    const std::vector<NetPacket> seen = fake.Seen();
    ASSERT_FALSE(seen.empty());
    for (const NetPacket& packet : seen) EXPECT_EQ(packet.Kind(), kPacketRegister);
    EXPECT_EQ(seen[0].Length(), kPlayerRecordSize);
    EXPECT_EQ(seen[0].Payload()[8], 1) << "the anonymous requester's name is empty";
}

TEST_F(SessionTest, ReplyOfAnotherKindIsNotTakenAsTheAnswer) {
    int32_t nextId = 100;
    FakeHost fake([&](const NetPacket& packet, FakeHost& host) {
        AnswerRegisterAndHello(packet, host, &nextId);
        if (packet.Kind() == kPacketPlayerCount) {
            NetPacket stale = FakeHost::Reply(packet, kPacketPlayerName);
            stale.SetPayloadText("seven", 5);
            host.Send(stale);
            NetPacket reply = FakeHost::Reply(packet, kPacketPlayerCount);
            reply.SetPayloadNumber(7);
            host.Send(reply);
        }
    });
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 1.0);
    EXPECT_EQ(RequestPlayerCount(member_), 7.0);
}

// A player whose command gave up waiting is gone when the host's id for it arrives; that id
// must not land on the next player, and the host is told to forget it.
TEST_F(SessionTest, IdForAPlayerGivenUpOnGoesBackToTheHost) {
    int32_t nextId = 100;
    std::atomic<bool> slowSeen{false};
    FakeHost fake([&](const NetPacket& packet, FakeHost& host) {
        if (packet.Kind() == kPacketRegister && std::strcmp(packet.PayloadText() + 10, "Slow") == 0) {
            slowSeen = true;
            ++nextId;  // answered late, with the one for Fast
            return;
        }
        if (packet.Kind() == kPacketRegister && std::strcmp(packet.PayloadText() + 10, "Fast") == 0) {
            NetPacket late;
            late.SetKind(kPacketIdAssigned);
            late.SetA(nextId - 1);
            host.Send(late);
            late.SetA(nextId++);
            host.Send(late);
            return;
        }
        AnswerRegisterAndHello(packet, host, &nextId);
    });
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 1.0);
    member_.replyPollSleepNs = 1000000;
    EXPECT_STREQ(AddLocalPlayer(member_, "Slow").CStr(), "-1");
    ASSERT_TRUE(slowSeen);
    member_.replyPollSleepNs = 2000000;
    EXPECT_STREQ(AddLocalPlayer(member_, "Fast").CStr(), "102");
    EXPECT_TRUE(Eventually([&] {
        for (const NetPacket& packet : fake.Seen()) {
            if (packet.Kind() == kPacketLeave && packet.B() == 101) return true;
        }
        return false;
    }));
}

}  // namespace
}  // namespace nettest
