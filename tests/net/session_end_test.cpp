// Ending a session delivers every text its program was given 1.0 for: the host's last
// broadcasts reach every member though the host ends right after them, a leaving member's last
// texts reach every other player, in order, also while the host sends to it, and a member's
// burst reaches the other members though the host ends right after it. Exact counts over
// several runs, with real session records as members. What an end drops is said in the log.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/net_packet.h"
#include "net/network_thread.h"
#include "net/session_fixture.h"
#include "runtime/lib/device_links.h"

namespace nettest {
namespace {

constexpr int kRuns = 5;

// What a member still sending at the end's limit can send after the host's last count of its
// connection and before the close, which drops it unsaid: at most what the connection's least
// receive buffer lets through, a few kilobytes, in texts of one byte (measured: one text, in 3 of
// 24 runs at load 8).
constexpr long kPastTheLastCount = 4096 / (kNetWireOverhead + 1);

// Every text given 1.0 and not delivered is counted in the log, but for what may come after the
// last count; none is counted twice.
void ExpectCountedInTheLog(long lost, long counted) {
    EXPECT_LE(counted, lost);
    EXPECT_LE(lost - counted, kPastTheLastCount) << counted << " of " << lost << " lost texts counted";
}

enum class Ending {
    kHostSends,          // the host's program broadcasts and ends its session
    kMemberLeaves,       // a member broadcasts and leaves
    kHostEndsOnMembers,  // a member broadcasts and the host's program ends its session
};

struct EndCase {
    const char* name;
    Ending ending;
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

// Keeps the device log's lines while it lives (set up before any session of the test starts,
// and gone after the last one stopped).
class LogLines {
public:
    LogLines() : previous_(gDeviceLinks.logLine) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().clear();
        gDeviceLinks.logLine = Keep;
    }
    ~LogLines() { gDeviceLinks.logLine = previous_; }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The number before `what` in the line that says what a session's end dropped; -1 when no
    // such line came.
    static long EndDropped(const std::string& what) {
        std::lock_guard<std::mutex> lock(Mutex());
        for (const std::string& line : Lines()) {
            const std::size_t at = line.find(" " + what);
            if (line.find("the session's end dropped") == std::string::npos || at == std::string::npos) continue;
            const std::size_t from = line.find_last_not_of("0123456789", at - 1) + 1;
            return std::stol(line.substr(from, at - from));
        }
        return -1;
    }

    // The texts the lines said were dropped (by a session's end, or by a full message queue
    // when `queues`), over all those lines.
    static long DroppedInAll(bool queues = false) {
        std::lock_guard<std::mutex> lock(Mutex());
        long total = 0;
        for (const std::string& line : Lines()) {
            for (const std::string said : {"the session's end dropped ", "network: "}) {
                const std::size_t at = line.find(said);
                if (at == std::string::npos) continue;
                if (said[0] == 'n' && (!queues || line.find("queues were full") == std::string::npos)) continue;
                total += std::stol(line.substr(at + said.size()));
            }
        }
        return total;
    }

private:
    static void Keep(const char* line) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(line);
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

    void (*previous_)(const char*);
};

// The texts among the whole frames of `bytes`.
int TextsIn(const std::vector<uint8_t>& bytes) {
    int texts = 0;
    for (std::size_t at = 0; at + nltest::kFrameHeaderSize <= bytes.size();) {
        const auto length = static_cast<std::size_t>(nltest::FrameLength(bytes.data() + at));
        at += nltest::kFrameHeaderSize;
        if (at + length > bytes.size()) break;
        NetPacket packet;
        std::memcpy(packet.bytes, bytes.data() + at, std::min<std::size_t>(length, sizeof packet.bytes));
        if (packet.AcceptReceived(static_cast<int32_t>(length)) && packet.Kind() == kPacketText) ++texts;
        at += length;
    }
    return texts;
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

    // A member sends its texts to everybody, then the host's program ends its session at once;
    // each of two other members gets every text given 1.0, in order.
    void HostEndsAfterMembersBurst(const EndCase& row, int run) {
        port_ = HostOnFreePort(host_);
        ASSERT_NE(port_, 0);
        std::vector<std::unique_ptr<Member>> members;
        for (const char* name : {"Sender", "First", "Second"}) {
            members.push_back(JoinWithPlayer(port_, name));
            ASSERT_NE(members.back(), nullptr);
        }
        const Member& sender = *members[0];
        for (int i = 0; i < row.texts; ++i) {
            ASSERT_EQ(SendTextMessage(members[0]->session, BasicString(sender.player.c_str()), BasicString("0"),
                                      BasicString(Numbered('M', i, row.length).c_str())),
                      1.0);
        }
        ResetSession(host_);
        for (std::size_t i = 1; i < members.size(); ++i) {
            const std::vector<int> got = Received(members[i]->session, members[i]->player, 'M', row.texts);
            EXPECT_EQ(got, UpTo(row.texts)) << "run " << run << ": " << got.size() << " came";
        }
        for (auto& member : members) ResetSession(member->session);
    }
};

TEST_P(SessionEndTest, EveryTextGivenOneGoesOutAtTheEnd) {
    const EndCase& row = GetParam();
    for (int run = 0; run < kRuns && !HasFatalFailure(); ++run) {
        switch (row.ending) {
            case Ending::kHostSends:
                HostBroadcastsAndEnds(row, run);
                break;
            case Ending::kMemberLeaves:
                MemberSendsAndLeaves(row, run);
                break;
            case Ending::kHostEndsOnMembers:
                HostEndsAfterMembersBurst(row, run);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SessionEndTest,
    ::testing::Values(EndCase{"HostEndsAfter1Of32Bytes", Ending::kHostSends, 1, 32},
                      EndCase{"HostEndsAfter20Of200Bytes", Ending::kHostSends, 20, 200},
                      EndCase{"HostEndsAfter300Of1000Bytes", Ending::kHostSends, 300, 1000},
                      EndCase{"MemberLeavesAfter20Of1000Bytes", Ending::kMemberLeaves, 20, 1000},
                      EndCase{"MemberLeavesAfter300Of200Bytes", Ending::kMemberLeaves, 300, 200},
                      EndCase{"MemberLeavesAfter3000Of200Bytes", Ending::kMemberLeaves, 3000, 200},
                      EndCase{"HostEndsAfterMembers300Of1000Bytes", Ending::kHostEndsOnMembers, 300, 1000},
                      EndCase{"HostEndsAfterMembers3000Of200Bytes", Ending::kHostEndsOnMembers, 3000, 200}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// A peer that neither reads nor closes holds a host's end no longer than its bound: the host's
// program sends it more than it takes and ends its session at once; the end returns, the
// peer's connection is reset, and the host's device log counts every text given 1.0 that the
// peer did not get.
TEST_F(SessionTest, HostsEndIsBoundedByAPeerThatNeitherReadsNorCloses) {
    const LogLines log;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    const std::string from = AddLocalPlayer(host_, "Sender").CStr();
    nltest::RawPeer stuck(port_, 4096);
    const std::string stuckId = std::to_string(RegisterOver(stuck, "Stuck"));
    host_.replyPollSleepNs = 20000;
    long given = 0;
    for (int i = 0; i < 1000; ++i) {
        given += SendTextMessage(host_, BasicString(from.c_str()), BasicString(stuckId.c_str()),
                                 BasicString(Numbered('H', i, 1000).c_str())) == 1.0;
    }
    const auto start = std::chrono::steady_clock::now();
    ResetSession(host_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSessionEndLimit + std::chrono::seconds(2));
    int end = -1;
    const int taken = TextsIn(stuck.ReceiveToEnd(&end));
    EXPECT_EQ(end, ECONNRESET);
    EXPECT_GT(given - taken, 0);
    EXPECT_EQ(LogLines::EndDropped("not taken by members reset"), given - taken) << given << " given, " << taken << " taken";
}

// A host that stops reading holds a member's end no longer than its bound, and the member's
// device log counts every text given 1.0 that the host did not get: the member's program sends
// until a text is refused, ends its session, and the host reads what came only afterwards.
TEST_F(SessionTest, MembersEndAtItsBoundSaysWhatTheHostDidNotTake) {
    const LogLines log;
    std::atomic<bool> reading{true};
    int32_t nextId = 101;
    FakeHost host([&](const NetPacket& packet, FakeHost& self) {
        AnswerRegisterAndHello(packet, self, &nextId);
        while (packet.Kind() == kPacketText && !reading) usleep(1000);
    });
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(host.port())), 1.0);
    const std::string player = AddLocalPlayer(member_, "Sender").CStr();
    ASSERT_GT(std::stoi(player), 0);
    reading = false;
    member_.replyPollSleepNs = 20000;
    long given = 0;
    while (given < 100000 && SendTextMessage(member_, BasicString(player.c_str()), BasicString("0"),
                                             BasicString(Numbered('M', static_cast<int>(given), 1000).c_str())) == 1.0) {
        ++given;
    }
    ResetSession(member_);
    reading = true;
    const long dropped = LogLines::EndDropped("of this machine's program not taken by the host");
    EXPECT_GT(dropped, 0);
    const auto texts = [&] {
        const std::vector<NetPacket> seen = host.Seen();
        return std::count_if(seen.begin(), seen.end(), [](const NetPacket& p) { return p.Kind() == kPacketText; });
    };
    Eventually([&] { return texts() >= given - dropped; });
    EXPECT_EQ(texts(), given - dropped) << given << " given, " << dropped << " counted as dropped";
}

// A member that is still sending when the host's end reaches its limit has every text its
// program was given 1.0 for either delivered or counted: those the host's kernel took and its
// routing had not read yet too, however many.
TEST_F(SessionTest, AMemberStillSendingAtTheHostsLimitHasEveryTextCounted) {
    const LogLines log;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    nltest::RawPeer reader(port_);
    RegisterOver(reader, "Reader");
    int taken = 0;
    std::thread reading([&] {
        int end = 0;
        taken = TextsIn(reader.ReceiveToEnd(&end));
    });
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0);
    const std::string sender = AddLocalPlayer(member_, "Sender").CStr();
    ASSERT_GT(std::stoi(sender), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> given{0};
    std::thread sending([&] {
        while (!stop) given += SendTextMessage(member_, BasicString(sender.c_str()), BasicString("0"), "x") == 1.0;
    });
    Eventually([&] { return given > 100000; }, 60);
    ResetSession(host_);
    stop = true;
    sending.join();
    ResetSession(member_);
    reading.join();
    ExpectCountedInTheLog(given - taken, LogLines::DroppedInAll());
}

// The host's own players count as any other at its end: a member sends to one of them while the
// host's program ends its session; each text was read (those that came before the end, also
// right after its stop) or is counted in the log.
TEST_F(SessionTest, TextsForTheHostsPlayersDuringItsEndAreCounted) {
    const LogLines log;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    const std::string hostPlayer = AddLocalPlayer(host_, "Host").CStr();
    ASSERT_GT(std::stoi(hostPlayer), 0);
    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0);
    const std::string sender = AddLocalPlayer(member_, "Sender").CStr();
    ASSERT_GT(std::stoi(sender), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> given{0};
    std::thread sending([&] {
        while (!stop) {
            given += SendTextMessage(member_, BasicString(sender.c_str()), BasicString(hostPlayer.c_str()), "x") == 1.0;
        }
    });
    long read = 0;
    const auto readAll = [&] {
        while (!std::string(ReceiveMessage(host_, BasicString(hostPlayer.c_str())).CStr()).empty()) ++read;
    };
    Eventually([&] {
        readAll();
        return read > 10000;
    }, 60);
    StopNetworkThread(host_);
    readAll();
    ResetSession(host_);
    stop = true;
    sending.join();
    ResetSession(member_);
    ExpectCountedInTheLog(given - read, LogLines::DroppedInAll(true));
}

}  // namespace
}  // namespace nettest
