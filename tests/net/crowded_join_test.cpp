// Members still join while 300 connections from 30 addresses, none with a player, crowd the
// host's places and come back as soon as they are closed; no established member is cut for them.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/session_fixture.h"
#include "support/playerless_crowd.h"

namespace nettest {
namespace {

// The program's own poll sleep; under the sanitizers, which slow the host's every accept many
// times over, the patient one of the other session tests.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kProgramPollSleepNs = 2000000;
#else
constexpr long kProgramPollSleepNs = 20000;
#endif

TEST_F(SessionTest, JoinsSucceedWhileManyAddressesCrowdThePlaces) {
    constexpr int kJoins = 20;
    constexpr int kMembers = 10;
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    // Established members, each with a player, before the crowd comes.
    std::vector<std::unique_ptr<nltest::RawPeer>> members;
    for (int i = 0; i < kMembers; ++i) {
        members.push_back(std::make_unique<nltest::RawPeer>(port_));
        ASSERT_GT(RegisterOver(*members.back(), "Member"), 0);
    }
    PlayerlessCrowd crowd(port_, 30, 10);
    ASSERT_TRUE(Eventually([&] { return crowd.connects() > 1000; })) << "the crowd got going";

    // With the program's own poll sleep a busy machine may let a reply come too late, so only
    // the patient joins must all succeed: a join fails then only when the host closed it.
    const int quick = JoinsThatSucceed(member_, port_, kProgramPollSleepNs, kJoins);
    const int patient = JoinsThatSucceed(member_, port_, 2000000, kJoins);
    crowd.Stop();
    RecordProperty("joins_with_program_polls", quick);
    RecordProperty("joins", patient);
    EXPECT_EQ(patient, kJoins);
    // Every established member's player is still there: none was cut for the crowd.
    ASSERT_GT(std::atoi(AddLocalPlayer(host_, "Alice").CStr()), 0);
    EXPECT_EQ(RequestPlayerCount(host_), static_cast<double>(kMembers + 1));
}

}  // namespace
}  // namespace nettest
