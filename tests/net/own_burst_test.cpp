// A program's own burst of sends never ends its session: when its connection to the host holds
// as much unsent as it may, a send waits a little for room and is otherwise refused by value
// (0.0), and nothing of a refused text goes out. Every text given 1.0 arrives, in order.
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/session_fixture.h"

namespace nettest {
namespace {

constexpr int kBurst = 20000;
constexpr int kTextLength = 1000;

std::string NumberedText(int number) {
    std::string text(kTextLength, '.');
    const std::string digits = std::to_string(number);
    text.replace(0, digits.size(), digits);
    return text;
}

// A raw member with one registered player that reads every frame the host sends it, from a
// thread of its own, and keeps the numbers of the texts.
class Collector {
public:
    explicit Collector(uint16_t port) : peer_(port) {
        id_ = RegisterOver(peer_, "Sink");
        thread_ = std::thread([this] {
            for (;;) {
                const NetPacket packet = ReadPacketFrom(peer_);
                if (packet.Kind() == kPacketText) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    numbers_.push_back(std::atoi(packet.PayloadText()));
                } else if (packet.Kind() == 0) {
                    if (stop_) return;
                    usleep(1000);  // a read that timed out, or the connection's end
                }
            }
        });
    }
    ~Collector() {
        stop_ = true;
        peer_.Shutdown();
        thread_.join();
    }
    int32_t id() const { return id_; }
    std::vector<int> Numbers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return numbers_;
    }

private:
    nltest::RawPeer peer_;
    int32_t id_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int> numbers_;
    std::thread thread_;
};

struct BurstOutcome {
    std::vector<int> accepted;
    int refused = 0;
};

BurstOutcome Burst(NetworkSession& sender, const std::string& from, int32_t to) {
    BurstOutcome outcome;
    const std::string addressee = std::to_string(to);
    for (int i = 0; i < kBurst; ++i) {
        const double result =
            SendTextMessage(sender, from.c_str(), addressee.c_str(), NumberedText(i).c_str());
        if (result == 1.0) {
            outcome.accepted.push_back(i);
        } else {
            EXPECT_EQ(result, 0.0);
            ++outcome.refused;
        }
    }
    return outcome;
}

bool Running(NetworkSession& session) {
    SessionLock lock(session);
    return session.running != 0;
}

struct BurstCase {
    const char* name;
    bool fromHost;  // the host's own player sends, else a member's
};

void PrintTo(const BurstCase& row, std::ostream* out) { *out << row.name; }

class OwnBurstTest : public SessionTest, public ::testing::WithParamInterface<BurstCase> {};

// 20,000 texts of 1,000 bytes in a loop, to a member that reads everything: each is delivered or
// refused by value, and both sessions go on.
TEST_P(OwnBurstTest, EveryTextIsDeliveredOrRefusedAndTheSessionsGoOn) {
    HostAndJoin();
    NetworkSession& sender = GetParam().fromHost ? host_ : member_;
    sender.replyPollSleepNs = 20000;  // a send waits for room as long as the program's own would
    const std::string from = AddLocalPlayer(sender, "Sender").CStr();
    ASSERT_GT(std::atoi(from.c_str()), 0);
    Collector sink(port_);
    ASSERT_GT(sink.id(), 0);

    const BurstOutcome outcome = Burst(sender, from, sink.id());
    EXPECT_TRUE(Eventually([&] { return sink.Numbers().size() >= outcome.accepted.size(); }, 60));
    EXPECT_EQ(sink.Numbers(), outcome.accepted) << "every text given 1.0 arrives once, in order";
    EXPECT_EQ(static_cast<int>(outcome.accepted.size()) + outcome.refused, kBurst);
    RecordProperty("delivered", static_cast<int>(outcome.accepted.size()));
    RecordProperty("refused", outcome.refused);

    EXPECT_TRUE(Running(host_));
    EXPECT_TRUE(Running(member_));
    sender.replyPollSleepNs = 2000000;
    EXPECT_EQ(RequestPlayerCount(member_), 2.0);
    EXPECT_EQ(RequestPlayerCount(host_), 2.0);
    EXPECT_EQ(SendTextMessage(sender, from.c_str(), std::to_string(sink.id()).c_str(), "after"), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Senders, OwnBurstTest,
                         ::testing::Values(BurstCase{"Member", false}, BurstCase{"HostsOwnPlayer", true}),
                         [](const ::testing::TestParamInfo<BurstCase>& param) { return std::string(param.param.name); });

// The host's own program bursts at a member that never reads: its texts wait for room a while,
// its sends given 1.0 or refused by value, then the member is cut, its player leaves, and the
// program's texts to others go on.
TEST_F(SessionTest, HostsOwnBurstAtAMemberThatNeverReadsCutsItSoon) {
    HostAndJoin();
    const std::string from = AddLocalPlayer(host_, "Sender").CStr();
    const std::string bob = AddLocalPlayer(member_, "Bob").CStr();
    nltest::RawPeer stuck(port_, 4096);
    const std::string stuckId = std::to_string(RegisterOver(stuck, "Stuck"));
    host_.replyPollSleepNs = 20000;
    // More than the host's kernel and its bound hold for the member, so the texts come to wait.
    for (int i = 0; i < 6000; ++i) {
        const double result = SendTextMessage(host_, from.c_str(), stuckId.c_str(), NumberedText(i).c_str());
        ASSERT_TRUE(result == 1.0 || result == 0.0) << result;
    }
    host_.replyPollSleepNs = 2000000;
    EXPECT_TRUE(Eventually([&] { return RequestPlayerName(host_, stuckId.c_str()) == "NO_DATA"; }))
        << "cut within seconds, not after the time bound for members that take nothing";
    EXPECT_EQ(SendTextMessage(host_, from.c_str(), bob.c_str(), "after"), 1.0);
    EXPECT_EQ(AwaitMessage(member_, bob.c_str()), "after");
}

// A member bursts at the host's own player, which the program reads meanwhile: the sessions go
// on, and what arrives came in order and was given 1.0. (A reader that falls 256 texts behind
// loses the oldest of the loudest sender's, as a full queue always does.)
TEST_F(SessionTest, MemberBurstAtTheHostsPlayerKeepsBothSessions) {
    HostAndJoin();
    member_.replyPollSleepNs = 20000;
    const std::string alice = AddLocalPlayer(host_, "Alice").CStr();
    const std::string bob = AddLocalPlayer(member_, "Bob").CStr();
    ASSERT_GT(std::atoi(alice.c_str()), 0);
    ASSERT_GT(std::atoi(bob.c_str()), 0);
    std::atomic<bool> sending{true};
    std::vector<int> received;
    std::thread reader([&] {
        int quiet = 0;
        while (sending || quiet < 200) {
            const std::string text = ReceiveMessage(host_, alice.c_str()).CStr();
            if (text.empty()) {
                if (!sending) ++quiet;
                usleep(1000);
                continue;
            }
            quiet = 0;
            received.push_back(std::atoi(text.c_str()));
        }
    });
    const BurstOutcome outcome = Burst(member_, bob, std::atoi(alice.c_str()));
    sending = false;
    reader.join();

    EXPECT_EQ(static_cast<int>(outcome.accepted.size()) + outcome.refused, kBurst);
    ASSERT_FALSE(received.empty());
    std::size_t next = 0;
    for (int number : received) {
        while (next < outcome.accepted.size() && outcome.accepted[next] < number) ++next;
        ASSERT_LT(next, outcome.accepted.size()) << number << " arrived out of order or was refused";
        ASSERT_EQ(outcome.accepted[next], number);
        ++next;
    }
    RecordProperty("delivered", static_cast<int>(outcome.accepted.size()));
    RecordProperty("read", static_cast<int>(received.size()));
    EXPECT_TRUE(Running(host_));
    EXPECT_TRUE(Running(member_));
    member_.replyPollSleepNs = 2000000;
    EXPECT_EQ(RequestPlayerCount(member_), 2.0);
}

}  // namespace
}  // namespace nettest
