// Newcomers still join a host under attack: while a peer floods it with connections that leave
// at once, and while one address holds all the places it may, with a player on each. The host's own
// connection is exempt from the idle close only when its address proves it is the own one.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "net/network_thread.h"
#include "net/session_fixture.h"
#include "support/loopback_attacker.h"

namespace nettest {
namespace {

constexpr int kJoins = 20;

TEST_F(SessionTest, MembersJoinDuringAConnectFlood) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    ConnectFlood flood(port_);
    // The number of polls is the command's own; with 20,000 ns sleeps as in a program.
    const int quick = JoinsThatSucceed(member_, port_, 20000, kJoins);
    const int patient = JoinsThatSucceed(member_, port_, 2000000, kJoins);
    flood.Stop();
    RecordProperty("joins_with_20us_polls", quick);
    RecordProperty("joins_with_2ms_polls", patient);
    RecordProperty("connects_per_second", static_cast<int>(flood.PerSecond()));
    EXPECT_EQ(patient, kJoins);
    EXPECT_TRUE(Eventually([&] {
        SessionLock lock(host_);
        return host_.running != 0;
    }));
    EXPECT_GT(std::atoi(AddLocalPlayer(host_, "Alice").CStr()), 0);
}

// A silent flood from the joiners' own address holds all the places that address may have:
// each joiner takes the place of the oldest silent one, and keeps it once it has spoken.
TEST_F(SessionTest, MembersJoinWhileTheirOwnAddressFloodsSilently) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    SilentFlood flood(port_, INADDR_LOOPBACK, 150);
    const int joined = JoinsThatSucceed(member_, port_, 2000000, kJoins);
    const long connects = flood.connects();
    flood.Stop();
    RecordProperty("joins", joined);
    RecordProperty("connects", static_cast<int>(connects));
    EXPECT_EQ(joined, kJoins);
}

// Session records that are reset before they go.
struct Members {
    std::vector<std::unique_ptr<NetworkSession>> records;
    ~Members() {
        for (auto& record : records) ResetSession(*record);
    }
    NetworkSession& Add() {
        records.push_back(std::make_unique<NetworkSession>());
        records.back()->replyPollSleepNs = 2000000;
        return *records.back();
    }
};

// One address may hold half the places, a player on each: its further callers are closed at
// once, and newcomers from elsewhere join in the other half; no member is closed for them.
TEST_F(SessionTest, OneAddressHoldsAtMostHalfThePlaces) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    Members members;
    NetworkSession& first = members.Add();
    ASSERT_EQ(JoinSession(first, "127.0.0.1", PortText(port_)), 1.0);
    std::vector<std::unique_ptr<nltest::RawPeer>> hoard;
    int held = 0;
    for (int i = 2; i < kMaxHostConnections; ++i) {
        hoard.push_back(std::make_unique<nltest::RawPeer>(port_, 0, kAttackerHost));
        if (i - 2 < kMaxConnectionsPerAddress) {
            if (RegisterOver(*hoard.back(), "Hoarder") > 0) ++held;
        } else {
            EXPECT_TRUE(hoard.back()->SeesClose()) << i;
        }
    }
    EXPECT_EQ(held, kMaxConnectionsPerAddress);
    int joined = 0;
    for (int i = 0; i < kJoins; ++i) {
        NetworkSession& member = members.Add();
        if (JoinSession(member, "127.0.0.1", PortText(port_)) == 1.0 &&
            std::atoi(AddLocalPlayer(member, "Newcomer").CStr()) > 0) {
            ++joined;
        }
    }
    RecordProperty("joins", joined);
    EXPECT_EQ(joined, kJoins);
    EXPECT_GT(std::atoi(AddLocalPlayer(first, "Stays").CStr()), 0);
    EXPECT_EQ(RequestPlayerCount(host_), static_cast<double>(kMaxConnectionsPerAddress + kJoins + 1));
}

struct ProofCase {
    const char* name;
    bool proven;  // the host could read its own connection's address
};

void PrintTo(const ProofCase& row, std::ostream* out) { *out << row.name; }

class OwnConnectionTest : public SessionTest, public ::testing::WithParamInterface<ProofCase> {};

// A stranger connects before the host's own connection does. Being first exempts it from
// nothing: it is closed when it stays without a player, whether or not the host could read its
// own address; the host's own connection, known by its address, stays.
TEST_P(OwnConnectionTest, BeingFirstIsNoProof) {
    host_.playerlessConnectionMs = 200;
    // Set up as hosting does, with the stranger first in the listen queue.
    host_.listenSocket = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_TRUE(nlListen(host_.listenSocket));
    const uint16_t port = SessionListenPort(host_);
    nltest::RawPeer stranger(port);
    ASSERT_TRUE(stranger.connected());
    host_.peerSocket = nlOpen(0, NL_RELIABLE_PACKETS);
    const NLaddress self = nltest::Loopback(port);
    ASSERT_TRUE(nlConnect(host_.peerSocket, &self));
    if (GetParam().proven) {
        ASSERT_TRUE(nlGetLocalAddr(host_.peerSocket, &host_.ownAddress));
    }
    // Queued after the own connection: once it is closed, the own connection has stayed past
    // the time it would have been closed too.
    nltest::RawPeer later(port);
    ASSERT_TRUE(later.connected());
    host_.hostFlag = 1;
    StartNetworkThread(host_);

    EXPECT_TRUE(stranger.SeesClose());
    if (!GetParam().proven) return;
    EXPECT_TRUE(later.SeesClose());
    EXPECT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "101");
}

INSTANTIATE_TEST_SUITE_P(Proofs, OwnConnectionTest,
                         ::testing::Values(ProofCase{"AddressRead", true}, ProofCase{"AddressUnknown", false}),
                         [](const ::testing::TestParamInfo<ProofCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace nettest
