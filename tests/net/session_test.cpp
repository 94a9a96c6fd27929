// A host and a member in one process, each with its own network thread, on loopback: ids,
// messages, broadcasts, requests, leave packets and dropped connections.
#include <string>

#include "net/network_thread.h"
#include "net/session_fixture.h"
#include "runtime/lib/last_sender.h"

namespace nettest {
namespace {

TEST_F(SessionTest, HostsOwnPlayersGetIdsInRegistrationOrder) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    EXPECT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "101");
    EXPECT_STREQ(AddLocalPlayer(host_, "Bob").CStr(), "102");
    EXPECT_STREQ(AddLocalPlayer(host_, "Carol").CStr(), "103");
    EXPECT_EQ(RequestPlayerCount(host_), 3.0);
}

TEST_F(SessionTest, MessagesTravelBetweenMembersWithTheirSender) {
    HostAndJoin();
    EXPECT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "102");
    // 101 went to the member's anonymous requester when it said hello.
    EXPECT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "103");

    EXPECT_EQ(SendTextMessage(member_, "103", "102", "hello Alice"), 1.0);
    EXPECT_EQ(AwaitMessage(host_, "102"), "hello Alice");
    EXPECT_EQ(gLastSenderId, 103);
    EXPECT_EQ(SendTextMessage(host_, "102", "103", "hi Bob"), 1.0);
    EXPECT_EQ(AwaitMessage(member_, "103"), "hi Bob");
    EXPECT_EQ(gLastSenderId, 102);

    // Nothing waiting, or no such player: "" and the last sender stays.
    EXPECT_STREQ(ReceiveMessage(member_, "103").CStr(), "");
    EXPECT_STREQ(ReceiveMessage(member_, "999").CStr(), "");
    EXPECT_EQ(gLastSenderId, 102);

    const std::string longest(1024, 'L');
    EXPECT_EQ(SendTextMessage(member_, "103", "102", longest.c_str()), 1.0);
    EXPECT_EQ(AwaitMessage(host_, "102"), longest);
    // A text the packet cannot hold is refused whole.
    EXPECT_EQ(SendTextMessage(member_, "103", "102", std::string(1025, 'x').c_str()), 0.0);
}

TEST_F(SessionTest, BroadcastReachesEveryNamedPlayerButItsSender) {
    HostAndJoin();
    EXPECT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "102");
    EXPECT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "103");
    EXPECT_STREQ(AddLocalPlayer(member_, "Carol").CStr(), "104");

    EXPECT_EQ(SendTextMessage(member_, "103", "0", "to all"), 1.0);
    EXPECT_EQ(AwaitMessage(host_, "102"), "to all");
    EXPECT_EQ(AwaitMessage(member_, "104"), "to all");
    EXPECT_EQ(gLastSenderId, 103);
    // Bob's next message is one sent to him after the broadcast: he got no copy of his own.
    EXPECT_EQ(SendTextMessage(host_, "102", "103", "after"), 1.0);
    EXPECT_EQ(AwaitMessage(member_, "103"), "after");
    // The anonymous requesters (101 on the member) are not players and get no broadcast.
    EXPECT_STREQ(ReceiveMessage(member_, "101").CStr(), "");
}

TEST_F(SessionTest, RequestsAnsweredByTheHost) {
    HostAndJoin();
    EXPECT_STREQ(AddLocalPlayer(host_, "Alice").CStr(), "102");
    EXPECT_STREQ(AddLocalPlayer(member_, "Bob").CStr(), "103");
    EXPECT_STREQ(AddLocalPlayer(member_, "Carol").CStr(), "104");

    EXPECT_EQ(RequestPlayerCount(member_), 3.0);
    struct IdCase {
        double index;
        const char* id;
    };
    for (const IdCase& c : {IdCase{0, "102"}, IdCase{1, "103"}, IdCase{2, "104"}, IdCase{3, "0"},
                            IdCase{5, "0"}, IdCase{-3, "102"}}) {
        EXPECT_STREQ(RequestPlayerId(member_, c.index).CStr(), c.id) << c.index;
    }
    EXPECT_STREQ(RequestPlayerName(member_, "103").CStr(), "Bob");
    EXPECT_STREQ(RequestPlayerName(host_, "104").CStr(), "Carol");
    // No player has that id, or it is an anonymous requester: no reply comes.
    member_.replyPollSleepNs = 20000;
    EXPECT_STREQ(RequestPlayerName(member_, "999").CStr(), "NO_DATA");
    EXPECT_STREQ(RequestPlayerName(member_, "101").CStr(), "NO_DATA");
}

TEST_F(SessionTest, LeavePacketsRemovePlayersFromTheHostsTable) {
    HostAndJoin();
    AddLocalPlayer(host_, "Alice");
    AddLocalPlayer(member_, "Bob");
    AddLocalPlayer(member_, "Carol");
    EXPECT_EQ(RemovePlayer(member_, "-1"), 1.0);
    EXPECT_EQ(RemovePlayer(member_, "104"), 1.0);
    EXPECT_TRUE(Eventually([&] { return RequestPlayerCount(host_) == 2.0; }));
    EXPECT_STREQ(RequestPlayerId(host_, 1).CStr(), "103");
    // A member cannot make another machine's player leave.
    EXPECT_EQ(RemovePlayer(member_, "102"), 1.0);
    EXPECT_EQ(SendTextMessage(member_, "103", "102", "still here?"), 1.0);
    EXPECT_EQ(AwaitMessage(host_, "102"), "still here?");
    EXPECT_EQ(RequestPlayerCount(host_), 2.0);
}

TEST_F(SessionTest, DroppedConnectionTakesAllItsPlayers) {
    HostAndJoin();
    AddLocalPlayer(host_, "Alice");
    AddLocalPlayer(member_, "Bob");
    AddLocalPlayer(member_, "Carol");
    ASSERT_EQ(RequestPlayerCount(host_), 3.0);
    ResetSession(member_);  // closes its connection without leave packets
    EXPECT_TRUE(Eventually([&] { return RequestPlayerCount(host_) == 1.0; }));
    EXPECT_STREQ(RequestPlayerId(host_, 0).CStr(), "102");
}

TEST_F(SessionTest, ShutdownSendsLeavePacketsAndFreesTheRecord) {
    HostAndJoin();
    AddLocalPlayer(host_, "Alice");
    auto* leaving = new NetworkSession();
    leaving->replyPollSleepNs = 2000000;
    ASSERT_TRUE(nlInit());  // the use the record's close gives back
    ASSERT_EQ(JoinSession(*leaving, "127.0.0.1", PortText(port_)), 1.0);
    EXPECT_STREQ(AddLocalPlayer(*leaving, "Bob").CStr(), "104");
    ASSERT_EQ(RequestPlayerCount(host_), 2.0);
    // Its connection stays open (the library is still in use here), so only the leave packets
    // take Bob and the anonymous requester off the host's table.
    CloseSession(leaving);
    EXPECT_TRUE(Eventually([&] { return RequestPlayerCount(host_) == 1.0; }));
}

TEST(SessionRecordTest, IdleRecordClosesAtOnce) {
    gSession = CreateIdleSession();
    ASSERT_NE(gSession, nullptr);
    EXPECT_EQ(gSession->nextPlayerId, 101);
    EXPECT_EQ(gSession->localPlayerId, -1);
    EXPECT_EQ(gSession->listenSocket, NL_INVALID);
    EXPECT_EQ(gSession->peerSocket, NL_INVALID);
    EXPECT_EQ(gSession->stopRequest, 1);
    EXPECT_EQ(gSession->running, 0);
    StopNetworkThread(*gSession);
    CloseNetworkSession();
    EXPECT_EQ(gSession, nullptr);
    CloseNetworkSession();
    // Without a record the commands fail by value.
    EXPECT_EQ(SendTextMessage("101", "0", "hi"), 0.0);
    EXPECT_EQ(RemovePlayer("101"), 1.0);
    EXPECT_STREQ(RequestPlayerName("101").CStr(), "NO_DATA");
}

// A stop that comes before the new thread first ran must still stop it.
TEST(SessionRecordTest, StopRightAfterStartEndsTheThread) {
    NetworkSession session;
    for (int i = 0; i < 50; ++i) {
        StartNetworkThread(session);
        StopNetworkThread(session);
        EXPECT_EQ(session.running, 0);
    }
}

// A stop that comes while a session's thread begins a pass still ends it: the thread does not
// go on to wait on its sockets with the stop's wake-up taken (a thread that did would hang this
// test in one of a few runs).
TEST_F(SessionTest, StopRightAfterHostingEndsTheThread) {
    for (int i = 0; i < 5000; ++i) {
        ASSERT_NE(HostOnFreePort(host_), 0);
        ResetSession(host_);
        EXPECT_EQ(host_.running, 0);
    }
}

TEST_F(SessionTest, CommandsWithoutASessionFailByValue) {
    host_.replyPollSleepNs = 20000;
    EXPECT_EQ(SendTextMessage(host_, "101", "0", "hi"), 0.0);
    EXPECT_EQ(RemovePlayer(host_, "101"), 1.0);
    EXPECT_STREQ(AddLocalPlayer(host_, "Nobody").CStr(), "-1");
    EXPECT_EQ(RequestPlayerCount(host_), 0.0);
    EXPECT_STREQ(RequestPlayerId(host_, 0).CStr(), "0");
    // Nobody listens there: joining fails at the connection.
    const UnlistenedPort nobody;
    EXPECT_EQ(JoinSession(member_, "127.0.0.1", PortText(nobody.port())), 0.0);
    EXPECT_EQ(member_.peerSocket, NL_INVALID);
}

}  // namespace
}  // namespace nettest
