// A reliable packet is never lost on a connection that stays open: a member that does not take
// what the host sends it is cut off, its players leave, and what it did get is every packet up
// to the cut, without a hole; one that takes nothing for a while is cut too, one that reads slowly
// stays. A member whose host ends the connection sees its session end.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "net/session_fixture.h"

namespace nettest {
namespace {

constexpr int kTextLength = 1000;

NetPacket NumberedText(int32_t to, int32_t from, int number, int length = kTextLength) {
    std::string text(static_cast<std::size_t>(length), '.');
    const std::string digits = std::to_string(number);
    text.replace(0, digits.size(), digits);
    NetPacket packet = Packet(kPacketText, to, from);
    packet.SetPayloadText(text.c_str(), length);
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

// The numbers of the whole text frames at the start of `bytes`, in order.
std::vector<int> NumbersIn(const std::vector<uint8_t>& bytes) {
    std::vector<int> numbers;
    std::size_t at = 0;
    while (bytes.size() - at >= nltest::kFrameHeaderSize) {
        const int length = nltest::FrameLength(bytes.data() + at);
        if (length < 0 || length > kNetPacketSize || bytes.size() - at - nltest::kFrameHeaderSize < static_cast<std::size_t>(length)) break;
        NetPacket packet;
        std::memcpy(packet.bytes, bytes.data() + at + nltest::kFrameHeaderSize, static_cast<std::size_t>(length));
        packet.AcceptReceived(length);
        if (packet.Kind() == kPacketText) numbers.push_back(std::atoi(packet.PayloadText()));
        at += nltest::kFrameHeaderSize + static_cast<std::size_t>(length);
    }
    return numbers;
}

struct IntakeCase {
    const char* name;
    int textLength;
    int periodMs;          // between two texts
    int texts;             // few enough that the host never holds its bound of unsent bytes
    int readBytesPerSecond;  // 0: the member reads nothing after its registration; else slower
                             // than the texts come, so what waits for it grows
};

void PrintTo(const IntakeCase& row, std::ostream* out) { *out << row.name; }

class IntakeTest : public SessionTest, public ::testing::WithParamInterface<IntakeCase> {};

// A member that takes nothing of what waits for it is cut once that has waited the bound, though
// the host never held its bound of unsent bytes: its player leaves, and its end is reset rather
// than left open behind what it did not read, every text before the cut there without a hole.
// A member that reads slowly but keeps taking stays and gets every text.
TEST_P(IntakeTest, AMemberThatTakesNothingIsCutAndASlowOneStays) {
    const IntakeCase& row = GetParam();
    // The slow reader's small window opens again only once it has read about 4 KB, every 2 s.
    host_.frozenMemberMs = 5000;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    nltest::RawPeer receiver(port_, 4096);
    const int32_t receiverId = RegisterOver(receiver, "Receiver");
    ASSERT_GT(receiverId, 0);
    nltest::RawPeer sender(port_);
    const int32_t senderId = RegisterOver(sender, "Sender");
    ASSERT_GT(senderId, 0);
    const std::string receiverText = std::to_string(receiverId);

    // The slow reader takes its bytes per second in tenths while texts come, then the rest.
    const std::size_t expected = static_cast<std::size_t>(row.texts) * static_cast<std::size_t>(row.textLength + 24);
    std::atomic<bool> sending{true};
    std::vector<uint8_t> taken;
    std::thread reader([&] {
        if (row.readBytesPerSecond == 0) return;
        while (taken.size() < expected) {
            const std::size_t slice = sending ? static_cast<std::size_t>(row.readBytesPerSecond / 10) : expected - taken.size();
            const std::vector<uint8_t> got = receiver.Receive(slice);
            if (got.empty()) return;
            taken.insert(taken.end(), got.begin(), got.end());
            if (sending) usleep(100000);
        }
    });
    for (int i = 0; i < row.texts; ++i) {
        sender.Send(WireFrame(NumberedText(receiverId, senderId, i, row.textLength)));
        usleep(static_cast<useconds_t>(row.periodMs) * 1000);
    }
    const bool cut = row.readBytesPerSecond == 0 &&
                     Eventually([&] { return RequestPlayerName(host_, receiverText.c_str()) == "NO_DATA"; }, 60);
    sending = false;
    reader.join();

    if (row.readBytesPerSecond == 0) {
        ASSERT_TRUE(cut) << "the member that takes nothing was cut, its player left";
        int end = -1;
        taken = receiver.ReceiveToEnd(&end);
        EXPECT_EQ(end, ECONNRESET) << "its end was reset";
        const std::vector<int> numbers = NumbersIn(taken);
        for (std::size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<int>(i)) << "no hole";
        EXPECT_LT(numbers.size(), static_cast<std::size_t>(row.texts));
        return;
    }
    EXPECT_STREQ(RequestPlayerName(host_, receiverText.c_str()).CStr(), "Receiver") << "the slow member stays";
    std::vector<int> all(static_cast<std::size_t>(row.texts));
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(NumbersIn(taken), all);
}

INSTANTIATE_TEST_SUITE_P(Members, IntakeTest,
                         ::testing::Values(IntakeCase{"StopsReadingLargeTexts", 1000, 50, 60, 0},
                                           IntakeCase{"StopsReadingSmallTexts", 32, 16, 400, 0},
                                           IntakeCase{"ReadsTwoKilobytesASecond", 1000, 200, 30, 2000}),
                         [](const ::testing::TestParamInfo<IntakeCase>& param) { return std::string(param.param.name); });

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
