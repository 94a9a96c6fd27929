// A peer streaming empty frames as fast as it can, at a host and (from a fake host) at a member:
// the session goes on serving everyone else and the shutdown returns within a second.
#include <chrono>
#include <thread>

#include "net/session_fixture.h"

namespace nettest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kShutdownBound = std::chrono::seconds(1);

std::vector<uint8_t> EmptyFrames(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), {'N', 'L', 0, 0});
    return bytes;
}

// Streams empty frames over a raw connection from a thread of its own until the connection ends.
class EmptyFrameStream {
public:
    explicit EmptyFrameStream(const nltest::RawPeer& peer) : peer_(peer) {
        thread_ = std::thread([this] {
            const std::vector<uint8_t> chunk = EmptyFrames(4096);
            while (peer_.TrySend(chunk)) sent_ += chunk.size();
        });
    }
    ~EmptyFrameStream() {
        peer_.Shutdown();
        thread_.join();
    }
    std::size_t sent() const { return sent_; }

private:
    const nltest::RawPeer& peer_;
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

// The shutdown's part for one record, timed.
Clock::duration TimedClose(NetworkSession* session) {
    const Clock::time_point start = Clock::now();
    CloseSession(session);
    return Clock::now() - start;
}

TEST_F(SessionTest, HostServesOthersWhileAPeerStreamsEmptyFrames) {
    auto* host = new NetworkSession();
    host->replyPollSleepNs = 2000000;
    ASSERT_TRUE(nlInit());  // the use the record's close gives back
    port_ = HostOnFreePort(*host);
    ASSERT_NE(port_, 0);
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0);

    nltest::RawPeer flooder(port_);
    ASSERT_TRUE(flooder.connected());
    const EmptyFrameStream stream(flooder);
    ASSERT_TRUE(Eventually([&] { return stream.sent() > (64u << 10); })) << "the stream got going";

    EXPECT_STREQ(AddLocalPlayer(*host, "Alice").CStr(), "102");
    EXPECT_EQ(RequestPlayerCount(member_), 1.0);
    EXPECT_STREQ(RequestPlayerName(member_, "102").CStr(), "Alice");
    EXPECT_EQ(RequestPlayerCount(*host), 1.0);
    EXPECT_LT(TimedClose(host), kShutdownBound);
}

TEST_F(SessionTest, MemberServesItsPlayersWhileTheHostStreamsEmptyFrames) {
    int32_t nextId = 100;
    FakeHost fake(CountingHost(&nextId, 7));
    auto* member = new NetworkSession();
    member->replyPollSleepNs = 2000000;
    ASSERT_TRUE(nlInit());
    ASSERT_EQ(JoinSession(*member, "127.0.0.1", PortText(fake.port())), 1.0);
    fake.StreamEmptyFrames();

    EXPECT_STREQ(AddLocalPlayer(*member, "Bob").CStr(), "101");
    EXPECT_EQ(RequestPlayerCount(*member), 7.0);
    NetPacket text = Packet(kPacketText, 101, 55);
    text.SetPayloadText("through the stream", 18);
    fake.Send(text);
    EXPECT_EQ(AwaitMessage(*member, "101"), "through the stream");
    EXPECT_LT(TimedClose(member), kShutdownBound);
}

}  // namespace
}  // namespace nettest
