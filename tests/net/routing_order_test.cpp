// What the host forwards keeps the order it read it in, whoever sent it: an answer never reaches
// a player before what it answers, even when that was a broadcast split across many turns; and
// what a member sent before it left reaches every player. Exact counts, over enough named
// players that every broadcast takes several turns.
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/session_fixture.h"
#include "support/loopback_attacker.h"

namespace nettest {
namespace {

// Raw connections holding named players, reading every copy the host forwards to them.
class Audience {
public:
    Audience(uint16_t port, int connections, int playersEach) : playersEach_(playersEach) {
        for (int c = 0; c < connections; ++c) {
            peers_.push_back(std::make_unique<nltest::RawPeer>(port));
            for (int p = 0; p < playersEach; ++p) ids_.push_back(RegisterOver(*peers_.back(), "Listener"));
        }
    }
    bool ready() const {
        for (int32_t id : ids_) {
            if (id <= 0) return false;
        }
        return !ids_.empty();
    }
    int players() const { return static_cast<int>(ids_.size()); }
    // Reads until every player has `count` texts starting with `prefix`, or a read waits 5 s;
    // those texts by player, in the order they came.
    std::map<int32_t, std::vector<std::string>> Collect(const std::string& prefix, int count) {
        std::vector<std::map<int32_t, std::vector<std::string>>> seen(peers_.size());
        std::vector<std::thread> readers;
        for (std::size_t c = 0; c < peers_.size(); ++c) {
            readers.emplace_back([&, c] {
                long wanted = static_cast<long>(playersEach_) * count;
                while (wanted > 0) {
                    const NetPacket packet = ReadPacketFrom(*peers_[c]);
                    if (packet.Kind() == 0) return;
                    const std::string text = packet.Kind() == kPacketText ? packet.PayloadText() : "";
                    if (text.compare(0, prefix.size(), prefix) != 0) continue;
                    seen[c][packet.A()].push_back(text);
                    --wanted;
                }
            });
        }
        for (std::thread& reader : readers) reader.join();
        std::map<int32_t, std::vector<std::string>> all;
        for (auto& part : seen) all.insert(part.begin(), part.end());
        return all;
    }

private:
    int playersEach_;
    std::vector<std::unique_ptr<nltest::RawPeer>> peers_;
    std::vector<int32_t> ids_;
};

std::string Numbered(const char* word, int k) { return std::string(word) + " " + std::to_string(k); }

// A member broadcasts a burst of pings to 150 players; the host's own program answers each with
// a broadcast pong as soon as it reads it. Every player gets every ping and every pong, each
// ping before its pong, both in sending order.
TEST_F(SessionTest, HostsAnswerNeverOvertakesTheBroadcastItAnswers) {
    constexpr int kPings = 24;
    HostAndJoin();
    const std::string hostPlayer = AddLocalPlayer(host_, "Host").CStr();
    Audience audience(port_, 3, 50);
    ASSERT_TRUE(audience.ready());
    const std::string pinger = AddLocalPlayer(member_, "Pinger").CStr();
    ASSERT_GT(std::stoi(pinger), 0);

    std::thread answerer([&] {
        for (int answered = 0; answered < kPings;) {
            const std::string ping = AwaitMessage(host_, hostPlayer.c_str());
            if (ping.empty()) return;
            if (ping.compare(0, 5, "ping ") != 0) continue;
            SendTextMessage(host_, BasicString(hostPlayer.c_str()), BasicString("0"),
                            BasicString(("pong " + ping.substr(5)).c_str()));
            ++answered;
        }
    });
    for (int k = 0; k < kPings; ++k) {
        ASSERT_EQ(SendTextMessage(member_, BasicString(pinger.c_str()), BasicString("0"),
                                  BasicString(Numbered("ping", k).c_str())),
                  1.0);
    }
    const auto texts = audience.Collect("p", 2 * kPings);
    answerer.join();

    int pongsFirst = 0;
    int wrongOrder = 0;
    long copies = 0;
    for (const auto& player : texts) {
        std::vector<std::string> pings;
        std::vector<std::string> pongs;
        std::map<std::string, std::size_t> at;
        for (std::size_t i = 0; i < player.second.size(); ++i) {
            const std::string& text = player.second[i];
            (text[1] == 'i' ? pings : pongs).push_back(text.substr(5));
            at[text] = i;
        }
        for (int k = 0; k < kPings; ++k) {
            if (at.count(Numbered("pong", k)) && at.count(Numbered("ping", k)) &&
                at[Numbered("pong", k)] < at[Numbered("ping", k)]) {
                ++pongsFirst;
            }
            const std::string number = std::to_string(k);
            if (k < static_cast<int>(pings.size()) && pings[static_cast<std::size_t>(k)] != number) ++wrongOrder;
            if (k < static_cast<int>(pongs.size()) && pongs[static_cast<std::size_t>(k)] != number) ++wrongOrder;
        }
        copies += static_cast<long>(player.second.size());
    }
    EXPECT_EQ(static_cast<int>(texts.size()), audience.players());
    EXPECT_EQ(copies, 2L * kPings * audience.players());
    EXPECT_EQ(pongsFirst, 0);
    EXPECT_EQ(wrongOrder, 0);
}

struct LeaveCase {
    const char* name;
    bool otherTraffic;  // another member broadcasts every 200 µs meanwhile
};

void PrintTo(const LeaveCase& row, std::ostream* out) { *out << row.name; }

class LastWordsTest : public SessionTest, public ::testing::WithParamInterface<LeaveCase> {};

// A member with two players sends five broadcasts, each answered 1.0, and leaves at once (its
// connection closes with copies for its own players unread). All five reach each of 142 other
// players, in order.
TEST_P(LastWordsTest, ALeavingMembersLastBroadcastsReachEveryPlayer) {
    constexpr int kLast = 5;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    const std::string hostPlayer = AddLocalPlayer(host_, "Host").CStr();
    Audience audience(port_, 3, 47);
    ASSERT_TRUE(audience.ready());

    nltest::RawPeer noisy(port_, 0, kAttackerHost);
    const int32_t noiseId = RegisterOver(noisy, "Noise");
    ASSERT_GT(noiseId, 0);
    std::atomic<bool> stop{false};
    std::thread noise;
    if (GetParam().otherTraffic) {
        NetPacket text = Packet(kPacketText, -1, noiseId);
        text.SetPayloadText("noise", 5);
        noise = std::thread([&noisy, &stop, frame = WireFrame(text)] {
            while (!stop && noisy.TrySend(frame)) usleep(200);
        });
    }

    ASSERT_EQ(JoinSession(member_, "127.0.0.1", PortText(port_)), 1.0);
    const BasicString leaver = AddLocalPlayer(member_, "Leaver");
    ASSERT_GT(std::atoi(AddLocalPlayer(member_, "Second").CStr()), 0);
    for (int k = 0; k < kLast; ++k) {
        ASSERT_EQ(SendTextMessage(member_, leaver, BasicString("0"), BasicString(Numbered("last", k).c_str())), 1.0);
    }
    ResetSession(member_);

    const auto texts = audience.Collect("last", kLast);
    stop = true;
    if (noise.joinable()) noise.join();
    long copies = 0;
    int wrongOrder = 0;
    for (const auto& player : texts) {
        copies += static_cast<long>(player.second.size());
        for (std::size_t k = 0; k < player.second.size(); ++k) {
            if (player.second[k] != Numbered("last", static_cast<int>(k))) ++wrongOrder;
        }
    }
    int hostGot = 0;
    while (hostGot < kLast) {
        const std::string text = AwaitMessage(host_, hostPlayer.c_str());
        if (text.empty()) break;
        if (text.compare(0, 4, "last") == 0) ++hostGot;
    }
    EXPECT_EQ(copies, static_cast<long>(kLast) * audience.players());
    EXPECT_EQ(wrongOrder, 0);
    EXPECT_EQ(hostGot, kLast);
}

INSTANTIATE_TEST_SUITE_P(Traffic, LastWordsTest,
                         ::testing::Values(LeaveCase{"Quiet", false}, LeaveCase{"OtherMemberBroadcasting", true}),
                         [](const ::testing::TestParamInfo<LeaveCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace nettest
