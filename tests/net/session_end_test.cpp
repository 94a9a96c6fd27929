// Ending a session delivers every text its program was given 1.0 for: the host's last
// broadcasts reach every member though the host ends right after them, and a leaving member's
// last texts reach every other player, in order, also while the host sends to it. Exact counts
// over several runs, with real session records as members.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/network_thread.h"
#include "net/session_fixture.h"

namespace nettest {
namespace {

constexpr int kRuns = 5;

struct EndCase {
    const char* name;
    bool hostEnds;  // the host's program broadcasts and ends its session; else a member's leaves
    int texts;
    int length;
};

void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

// "<tag><number>" padded with dots to `length` bytes.
std::string Numbered(char tag, int number, int length) {
    std::string text = tag + std::to_string(number);
    text.resize(static_cast<std::size_t>(length), '.');
    return text;
}

// A member record of its own with one named player.
struct Member {
    NetworkSession session;
    std::string player;
};

std::unique_ptr<Member> JoinWithPlayer(uint16_t port, const char* name) {
    auto member = std::make_unique<Member>();
    member->session.replyPollSleepNs = 2000000;
    if (JoinSession(member->session, "127.0.0.1", PortText(port)) != 1.0) return nullptr;
    member->player = AddLocalPlayer(member->session, BasicString(name)).CStr();
    if (std::stoi(member->player) <= 0) return nullptr;
    return member;
}

// The numbers of the texts tagged `tag` a local player gets, in order, read until `count` came or
// about ten seconds passed.
std::vector<int> Received(NetworkSession& session, const std::string& player, char tag, int count) {
    std::vector<int> numbers;
    Eventually(
        [&] {
            for (;;) {
                const std::string text = ReceiveMessage(session, BasicString(player.c_str())).CStr();
                if (text.empty()) break;
                if (text[0] == tag) numbers.push_back(std::stoi(text.substr(1)));
            }
            return static_cast<int>(numbers.size()) >= count;
        },
        10);
    return numbers;
}

std::vector<int> UpTo(int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) numbers.push_back(i);
    return numbers;
}

class SessionEndTest : public SessionTest, public ::testing::WithParamInterface<EndCase> {
protected:
    // The host's program broadcasts and ends its session at once; each of three members gets
    // every text, in order.
    void HostBroadcastsAndEnds(const EndCase& row, int run) {
        port_ = HostOnFreePort(host_);
        ASSERT_NE(port_, 0);
        const std::string sender = AddLocalPlayer(host_, "Host").CStr();
        ASSERT_GT(std::stoi(sender), 0);
        std::vector<std::unique_ptr<Member>> members;
        for (int i = 0; i < 3; ++i) {
            members.push_back(JoinWithPlayer(port_, "Member"));
            ASSERT_NE(members.back(), nullptr);
        }
        for (int i = 0; i < row.texts; ++i) {
            ASSERT_EQ(SendTextMessage(host_, BasicString(sender.c_str()), BasicString("0"),
                                      BasicString(Numbered('H', i, row.length).c_str())),
                      1.0);
        }
        ResetSession(host_);
        for (auto& member : members) {
            const std::vector<int> got = Received(member->session, member->player, 'H', row.texts);
            EXPECT_EQ(got, UpTo(row.texts)) << "run " << run << ": " << got.size() << " came";
            ResetSession(member->session);
        }
    }

    // A member sends its texts to everybody and leaves at once, while the host's program
    // broadcasts 1 KB texts as fast as the host takes them; the host's player and another
    // member's get every text given 1.0, in order.
    void MemberSendsAndLeaves(const EndCase& row, int run) {
        port_ = HostOnFreePort(host_);
        ASSERT_NE(port_, 0);
        const std::string hostPlayer = AddLocalPlayer(host_, "Host").CStr();
        ASSERT_GT(std::stoi(hostPlayer), 0);
        std::unique_ptr<Member> other = JoinWithPlayer(port_, "Other");
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0);
        const std::string leaver = AddLocalPlayer(member_, "Leaver").CStr();
        ASSERT_GT(std::stoi(leaver), 0);

        std::atomic<bool> stop{false};
        std::thread broadcaster([&] {
            for (int i = 0; !stop; ++i) {
                SendTextMessage(host_, BasicString(hostPlayer.c_str()), BasicString("0"),
                                BasicString(Numbered('B', i, 1000).c_str()));
            }
        });
        usleep(20000);  // the leaver is being sent to before it sends
        std::vector<int> accepted;
        for (int i = 0; i < row.texts; ++i) {
            if (SendTextMessage(member_, BasicString(leaver.c_str()), BasicString("0"),
                                BasicString(Numbered('L', i, row.length).c_str())) == 1.0) {
                accepted.push_back(i);
            }
        }
        ResetSession(member_);
        stop = true;
        broadcaster.join();

        EXPECT_EQ(accepted, UpTo(row.texts)) << "run " << run;
        const auto expectAll = [&](NetworkSession& session, const std::string& player) {
            const std::vector<int> got = Received(session, player, 'L', static_cast<int>(accepted.size()));
            EXPECT_EQ(got, accepted) << "run " << run << ": " << got.size() << " of " << accepted.size() << " came";
        };
        expectAll(host_, hostPlayer);
        expectAll(other->session, other->player);
        ResetSession(other->session);
        ResetSession(host_);
    }
};

TEST_P(SessionEndTest, EveryTextGivenOneGoesOutAtTheEnd) {
    const EndCase& row = GetParam();
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run) {
        if (row.hostEnds) {
            HostBroadcastsAndEnds(row, run);
        } else {
            MemberSendsAndLeaves(row, run);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndTest,
    ::testing::Values(EndCase{"HostEndsAfter1Of32Bytes", true, 1, 32}, EndCase{"HostEndsAfter20Of200Bytes", true, 20, 200},
                      EndCase{"HostEndsAfter300Of1000Bytes", true, 300, 1000},
                      EndCase{"MemberLeavesAfter20Of1000Bytes", false, 20, 1000},
                      EndCase{"MemberLeavesAfter300Of200Bytes", false, 300, 200},
                      EndCase{"MemberLeavesAfter3000Of200Bytes", false, 3000, 200}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// A peer that neither reads nor closes holds a host's end no longer than its bound: the host's
// program sends it more than it takes and ends its session at once; the end returns and the
// peer's connection is reset.
TEST_F(SessionTest, HostsEndIsBoundedByAPeerThatNeitherReadsNorCloses) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    const std::string from = AddLocalPlayer(host_, "Sender").CStr();
    nltest::RawPeer stuck(port_, 4096);
    const std::string stuckId = std::to_string(RegisterOver(stuck, "Stuck"));
    host_.replyPollSleepNs = 20000;
    for (int i = 0; i < 1000; ++i) {
        SendTextMessage(host_, BasicString(from.c_str()), BasicString(stuckId.c_str()),
                        BasicString(Numbered('H', i, 1000).c_str()));
    }
    const auto start = std::chrono::steady_clock::now();
    ResetSession(host_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSessionEndLimit + std::chrono::seconds(2));
    int end = -1;
    stuck.ReceiveToEnd(&end);
    EXPECT_EQ(end, ECONNRESET);
}

}  // namespace
}  // namespace nettest
