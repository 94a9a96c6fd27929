// Waiting on poll groups: a wait ends for a caller, for a packet, for its wake-up descriptor and
// for a frame whose time runs out, and moves unsent packets on; with none of these it runs its
// time and says so.
#include <sys/eventfd.h>

#include <cstdint>

#include "hawknl/loopback.h"

namespace nltest {
namespace {

constexpr NLint kShortWaitMs = 30;
constexpr NLint kLongWaitMs = 10000;

class GroupWaitTest : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        listener_ = Listen(NL_RELIABLE_PACKETS);
        group_ = nlGroupCreate();
        ASSERT_NE(group_, NL_INVALID);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(wake_, 0);
    }
    void TearDown() override {
        close(wake_);
        LoopbackTest::TearDown();
    }
    NLint Wait(NLint timeout) { return nlGroupsWait(&group_, 1, wake_, timeout); }

    NLsocket listener_ = NL_INVALID;
    NLint group_ = NL_INVALID;
    int wake_ = -1;
};

TEST_F(GroupWaitTest, EndsForACallerAPacketAndItsWakeUp) {
    ASSERT_TRUE(nlGroupAddSocket(group_, listener_));
    EXPECT_EQ(Wait(kShortWaitMs), 0) << "nobody calls";
    RawPeer peer(PortOf(listener_));
    EXPECT_EQ(Wait(kLongWaitMs), 1) << "a caller";
    const NLsocket server = AcceptWhenReady(listener_);
    ASSERT_NE(server, NL_INVALID);
    ASSERT_TRUE(nlGroupDeleteSocket(group_, listener_));
    ASSERT_TRUE(nlGroupAddSocket(group_, server));
    EXPECT_EQ(Wait(kShortWaitMs), 0) << "nothing sent";

    peer.Send(Frame({1, 2, 3}));
    EXPECT_EQ(Wait(kLongWaitMs), 1) << "a packet";
    uint8_t got[16];
    EXPECT_EQ(nlRead(server, got, sizeof got), 3);
    EXPECT_EQ(Wait(kShortWaitMs), 0) << "the packet was taken";

    const uint64_t one = 1;
    ASSERT_EQ(write(wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_EQ(Wait(kLongWaitMs), 1) << "woken";
}

// Packets the kernel did not take wait in the socket: without room they do not end a wait (an
// idle writer does not spin); once the peer makes room, a wait moves them on.
TEST_F(GroupWaitTest, UnsentPacketsMoveOnOnceThePeerMakesRoom) {
    RawPeer peer(PortOf(listener_), 4096);
    const NLsocket server = AcceptWhenReady(listener_);
    ASSERT_NE(server, NL_INVALID);
    ASSERT_TRUE(nlGroupAddSocket(group_, server));
    const std::vector<uint8_t> packet(1000, 7);
    std::size_t written = 0;
    while (nlWrite(server, packet.data(), static_cast<NLint>(packet.size())) > 0) written += kFrameHeaderSize + packet.size();
    const NLint unsent = nlUnsentBytes(server);
    ASSERT_GT(unsent, 0);
    EXPECT_EQ(Wait(kShortWaitMs), 0) << "no room yet";

    const std::size_t inKernel = written - static_cast<std::size_t>(unsent);
    ASSERT_EQ(peer.Receive(inKernel).size(), inKernel);
    Wait(kShortWaitMs);
    EXPECT_LT(nlUnsentBytes(server), unsent);
}

// A frame begun and not finished ends the wait once its time runs out, with no byte coming.
TEST_F(GroupWaitTest, EndsWhenAFramesTimeRunsOut) {
    nlSetFrameTimeout(200);
    RawPeer peer(PortOf(listener_));
    const NLsocket server = AcceptWhenReady(listener_);
    ASSERT_NE(server, NL_INVALID);
    ASSERT_TRUE(nlGroupAddSocket(group_, server));
    peer.Send({'N', 'L', 0x40, 0x00});
    ASSERT_EQ(Wait(kLongWaitMs), 1);
    uint8_t got[0x4000];
    ASSERT_EQ(nlRead(server, got, sizeof got), 0) << "the frame is open";
    EXPECT_EQ(Wait(kLongWaitMs), 1);
    EXPECT_EQ(nlRead(server, got, sizeof got), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_SOCK_DISCONNECT));
    nlSetFrameTimeout(10000);
}

}  // namespace
}  // namespace nltest
