// A reliable packet is never lost on a connection that stays open: a member that does not take
// what the host sends it is cut off, its players leave, and what it did get is every packet up
// to the cut, without a hole. A member whose host ends the connection sees its session end.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/session_fixture.h"

namespace nettest {
namespace {

constexpr int kTextLength = 1000;

NetPacket NumberedText(int32_t to, int32_t from, int number) {
    std::string text(kTextLength, '.');
    const std::string digits = std::to_string(number);
    text.replace(0, digits.size(), digits);
    NetPacket packet = Packet(kPacketText, to, from);
    packet.SetPayloadText(text.c_str(), kTextLength);
    return packet;
}

TEST_F(SessionTest, MemberThatDoesNotReadIsCutOffWithoutAHole) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    nltest::RawPeer slow(port_, 4096);
    const int32_t slowId = RegisterOver(slow, "Slow");
    ASSERT_EQ(slowId, 101);
    nltest::RawPeer sender(port_);
    const int32_t senderId = RegisterOver(sender, "Sender");
    ASSERT_EQ(senderId, 102);

    std::thread flood([&] {
        for (int number = 0;; number += 64) {
            std::vector<uint8_t> batch;
            for (int i = 0; i < 64; ++i) {
                const std::vector<uint8_t> one = WireFrame(NumberedText(slowId, senderId, number + i));
                batch.insert(batch.end(), one.begin(), one.end());
            }
            if (!sender.TrySend(batch)) return;
        }
    });
    const bool cutOff = Eventually([&] { return RequestPlayerName(host_, "101") == "NO_DATA"; }, 60);
    sender.Shutdown();
    flood.join();
    ASSERT_TRUE(cutOff) << "the slow member's player left with its connection";

    int expected = 0;
    for (;;) {
        const NetPacket text = ReadPacketFrom(slow);
        if (text.Kind() != kPacketText) break;  // the end, or a packet the end cut short
        ASSERT_EQ(std::atoi(text.PayloadText()), expected) << "no hole before the end";
        ++expected;
    }
    EXPECT_GT(expected, 0);
    EXPECT_TRUE(slow.SeesClose());
}

TEST_F(SessionTest, MemberSeesItsSessionEndWhenTheHostEndsTheConnection) {
    int32_t nextId = 100;
    FakeHost fake(CountingHost(&nextId, 7));
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(fake.port())), 1.0);
    ASSERT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "101");
    fake.CloseConnection();

    EXPECT_TRUE(Eventually([&] {
        SessionLock lock(member_);
        return member_.running == 0;
    }));
    EXPECT_EQ(member_.peerSocket, NL_INVALID);
    EXPECT_STREQ(AddLocalPlayer(member_, "Carol").CStr(), "-1");
    EXPECT_EQ(RequestPlayerCount(member_), 0.0);
    EXPECT_EQ(SendTextMessage(member_, "101", "100", "anyone?"), 0.0);
}

}  // namespace
}  // namespace nettest
