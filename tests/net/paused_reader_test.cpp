// A program that stops reading for a while (a level load) finds every text waiting when it reads
// again, in order from each sender; past its queue's bound, the texts dropped are counted in the
// device log.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/session_fixture.h"
#include "runtime/lib/device_links.h"

namespace nettest {
namespace {

std::mutex gLogMutex;
std::vector<std::string> gLogLines;

void CatchLogLine(const char* line) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogLines.emplace_back(line);
}

// A text numbered for its sender, padded to `length` bytes.
std::string NumberedText(int sender, long serial, std::size_t length) {
    std::string text = std::to_string(sender) + " " + std::to_string(serial) + " ";
    text.resize(length, 'p');
    return text;
}

class PausedReaderTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        saved_ = gDeviceLinks;
        gDeviceLinks.logLine = CatchLogLine;
        std::lock_guard<std::mutex> lock(gLogMutex);
        gLogLines.clear();
    }
    void TearDown() override {
        SessionTest::TearDown();  // the threads have ended: nothing logs any more
        gDeviceLinks = saved_;
    }

    // Hosts, joins and registers the reader; its id.
    int32_t JoinReader() {
        HostAndJoin();
        reader_ = AddLocalPlayer(member_, "Reader").CStr();
        return std::atoi(reader_.c_str());
    }

    std::size_t Queued(int32_t id) {
        SessionLock lock(member_);
        for (const NetPlayer& player : member_.localPlayers) {
            if (player.id == id) return player.messages.size();
        }
        return 0;
    }

    // Reads every waiting text; per sender, the serials in the order they came.
    std::vector<std::vector<long>> ReadAll(int senders) {
        std::vector<std::vector<long>> serials(static_cast<std::size_t>(senders));
        for (;;) {
            const std::string text = ReceiveMessage(member_, reader_.c_str()).CStr();
            if (text.empty()) return serials;
            const int sender = std::atoi(text.c_str());
            if (sender >= 0 && sender < senders) {
                serials[static_cast<std::size_t>(sender)].push_back(std::atol(std::strchr(text.c_str(), ' ') + 1));
            }
        }
    }

    // The texts the device log said were dropped, once the reader's session has ended.
    long DroppedInLog() {
        ResetSession(member_);
        std::lock_guard<std::mutex> lock(gLogMutex);
        long dropped = 0;
        for (const std::string& line : gLogLines) {
            if (line.compare(0, 9, "network: ") == 0) dropped += std::atol(line.c_str() + 9);
        }
        return dropped;
    }

    std::string reader_;
    DeviceLinks saved_{};
};

struct Pause {
    const char* name;
    long textsPerSender;
    std::size_t length;
};

void PrintTo(const Pause& row, std::ostream* out) { *out << row.name; }

class PausedReaderKeepsAllTest : public PausedReaderTest, public ::testing::WithParamInterface<Pause> {};

// Four members broadcast while the reader takes nothing (the senders are anonymous, so they hear
// no broadcasts themselves); every text waits for it.
TEST_P(PausedReaderKeepsAllTest, EveryTextWaitsInOrder) {
    constexpr int kSenders = 4;
    const Pause pause = GetParam();
    const int32_t reader = JoinReader();
    ASSERT_GT(reader, 0);
    std::vector<std::unique_ptr<nltest::RawPeer>> senders;
    std::vector<std::vector<uint8_t>> streams(kSenders);
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<nltest::RawPeer>(port_));
        const int32_t id = RegisterOver(*senders.back(), nullptr);
        ASSERT_GT(id, 0);
        for (long serial = 0; serial < pause.textsPerSender; ++serial) {
            NetPacket text = Packet(kPacketText, -1, id);
            const std::string body = NumberedText(i, serial, pause.length);
            text.SetPayloadText(body.c_str(), static_cast<int32_t>(body.size()));
            const std::vector<uint8_t> frame = WireFrame(text);
            streams[static_cast<std::size_t>(i)].insert(streams[static_cast<std::size_t>(i)].end(), frame.begin(), frame.end());
        }
    }
    for (int i = 0; i < kSenders; ++i) senders[static_cast<std::size_t>(i)]->Send(streams[static_cast<std::size_t>(i)]);
    const std::size_t total = static_cast<std::size_t>(kSenders * pause.textsPerSender);
    ASSERT_TRUE(Eventually([&] { return Queued(reader) == total; }, 60)) << Queued(reader) << " of " << total;

    const std::vector<std::vector<long>> serials = ReadAll(kSenders);
    for (int i = 0; i < kSenders; ++i) {
        const std::vector<long>& got = serials[static_cast<std::size_t>(i)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(pause.textsPerSender)) << "sender " << i;
        for (long serial = 0; serial < pause.textsPerSender; ++serial) {
            ASSERT_EQ(got[static_cast<std::size_t>(serial)], serial) << "sender " << i;
        }
    }
    EXPECT_EQ(DroppedInLog(), 0);
}

// Three seconds at 62.5 texts a second from each of four senders, full-size; and four times as
// many shorter ones.
INSTANTIATE_TEST_SUITE_P(Pauses, PausedReaderKeepsAllTest,
                         ::testing::Values(Pause{"ThreeSecondsFullSize", 188, kNetMaxPayload},
                                           Pause{"TwelveSecondsShort", 750, 200}),
                         [](const ::testing::TestParamInfo<Pause>& param) { return std::string(param.param.name); });

// Past the bound the oldest texts go, and the device log counts each of them.
TEST_F(PausedReaderTest, TextsPastTheBoundAreCountedInTheLog) {
    constexpr long kPast = 40;
    const int32_t reader = JoinReader();
    ASSERT_GT(reader, 0);
    nltest::RawPeer sender(port_);
    const int32_t id = RegisterOver(sender, nullptr);
    ASSERT_GT(id, 0);
    const long sent = static_cast<long>(TextsThatFit(kNetMaxPayload)) + kPast;
    std::vector<uint8_t> stream;
    for (long serial = 0; serial < sent; ++serial) {
        NetPacket text = Packet(kPacketText, reader, id);
        const std::string body = NumberedText(0, serial, kNetMaxPayload);
        text.SetPayloadText(body.c_str(), static_cast<int32_t>(body.size()));
        const std::vector<uint8_t> frame = WireFrame(text);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    sender.Send(stream);
    ASSERT_TRUE(Eventually(
        [&] {
            SessionLock lock(member_);
            for (const NetPlayer& player : member_.localPlayers) {
                if (player.id == reader && !player.messages.empty()) {
                    return std::atol(player.messages.back().text.c_str() + 2) == sent - 1;
                }
            }
            return false;
        },
        60));

    const std::vector<long> got = ReadAll(1)[0];
    ASSERT_EQ(got.size(), TextsThatFit(kNetMaxPayload));
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], kPast + static_cast<long>(i));
    EXPECT_EQ(DroppedInLog(), kPast);
}

}  // namespace
}  // namespace nettest
