// The library's life and bookkeeping: counted init and shutdown, the driver selection, accept
// errors the session thread acts on (and the errno behind a system error), poll groups, blocking
// modes, dead-peer detection, addresses, and the thread layer's error-checking mutex.

#include <netinet/tcp.h>

#include <cerrno>
#include <cstring>

#include "hawknl/loopback.h"
#include "platform/hawknl/hawkthreads.h"
#include "platform/hawknl/nl_state.h"

namespace nltest {
namespace {

TEST(NlLibraryTest, ShutdownClosesSocketsOnlyWithTheLastUse) {
    ASSERT_TRUE(nlInit());
    ASSERT_TRUE(nlSelectNetwork(NL_IP));
    const NLaddress loopback = Loopback();
    nlSetLocalAddr(&loopback);
    const NLsocket socket = nlOpen(0, NL_RELIABLE_PACKETS);
    ASSERT_NE(socket, NL_INVALID);
    // A second use, as a download makes during a session: selecting again fails harmlessly and
    // its shutdown leaves the socket open.
    ASSERT_TRUE(nlInit());
    EXPECT_FALSE(nlSelectNetwork(NL_IP));
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_SELECT_NET_ERROR));
    nlShutdown();
    NLaddress local;
    EXPECT_TRUE(nlGetLocalAddr(socket, &local));
    nlShutdown();
    EXPECT_FALSE(nlGetLocalAddr(socket, &local));
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_INVALID_SOCKET));
    // Without a use nothing opens; an extra shutdown is harmless.
    nlShutdown();
    EXPECT_EQ(nlOpen(0, NL_RELIABLE), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_NO_NETWORK));
    EXPECT_FALSE(nlSelectNetwork(NL_IP));
}

TEST_F(LoopbackTest, AcceptTellsNobodyWaitingFromNotListening) {
    const NLsocket listener = Listen(NL_RELIABLE_PACKETS);
    EXPECT_EQ(nlAcceptConnection(listener), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_NO_PENDING));
    const NLsocket plain = nlOpen(0, NL_RELIABLE_PACKETS);
    EXPECT_EQ(nlAcceptConnection(plain), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_NOT_LISTEN));
    EXPECT_EQ(nlAcceptConnection(NL_INVALID), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_INVALID_SOCKET));
}

// Callers that left again before sending anything are closed and passed over; one that sent
// something before it left is still handed out, so that what it sent is read.
TEST_F(LoopbackTest, AcceptPassesOverCallersAlreadyGone) {
    const NLsocket listener = Listen(NL_RELIABLE_PACKETS);
    const std::vector<uint8_t> frame = {'N', 'L', 0, 1, 'x'};
    // Each leaves once the listening side's kernel has its end, so the accepts below see it.
    for (int i = 0; i < 3; ++i) {
        RawPeer gone(PortOf(listener));
        ASSERT_TRUE(gone.connected());
        gone.EndSending();
        ASSERT_TRUE(gone.WaitDelivered());
    }
    {
        RawPeer talker(PortOf(listener));
        talker.Send(frame);
        talker.EndSending();
        ASSERT_TRUE(talker.WaitDelivered());
    }
    RawPeer live(PortOf(listener));
    live.Send({'N', 'L', 0, 2, 'y', 'z'});
    ASSERT_TRUE(live.WaitDelivered());

    uint8_t got[8];
    const NLsocket first = AcceptWhenReady(listener);
    ASSERT_NE(first, NL_INVALID);
    EXPECT_EQ(ReadWhenReady(first, got, sizeof got), 1);
    EXPECT_EQ(got[0], 'x');
    const NLsocket second = AcceptWhenReady(listener);
    ASSERT_NE(second, NL_INVALID);
    EXPECT_EQ(ReadWhenReady(second, got, sizeof got), 2);
    EXPECT_EQ(got[0], 'y');
    EXPECT_EQ(nlAcceptConnection(listener), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_NO_PENDING));
}

// Out of descriptors, accepting is a system error whose errno the caller can read, and the
// caller waiting in the queue is still there once a descriptor is free.
TEST_F(LoopbackTest, AcceptOutOfDescriptorsTellsTheSystemError) {
    const NLsocket listener = Listen(NL_RELIABLE_PACKETS);
    RawPeer peer(PortOf(listener));
    ASSERT_TRUE(peer.connected());
    NLsocket refused;
    NLenum error;
    NLint systemError;
    {
        DescriptorsExhausted exhausted;
        ASSERT_TRUE(exhausted.active());
        refused = nlAcceptConnection(listener);
        error = nlGetError();
        systemError = nlGetSystemError();
    }
    EXPECT_EQ(refused, NL_INVALID);
    EXPECT_EQ(error, static_cast<NLenum>(NL_SYSTEM_ERROR));
    EXPECT_EQ(systemError, EMFILE);
    EXPECT_NE(AcceptWhenReady(listener), NL_INVALID);
}

// A port held by a bound socket that does not listen: no other process can take it meanwhile.
TEST_F(LoopbackTest, ConnectToAClosedPortIsRefused) {
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    socklen_t length = sizeof bound;
    getsockname(holder, reinterpret_cast<sockaddr*>(&bound), &length);
    const NLushort port = ntohs(bound.sin_port);
    const NLsocket client = nlOpen(0, NL_RELIABLE);
    const NLaddress to = Loopback(port);
    EXPECT_FALSE(nlConnect(client, &to));
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_CON_REFUSED));
    NLaddress invalid;
    EXPECT_FALSE(nlConnect(client, &invalid));
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_BAD_ADDR));
    close(holder);
}

TEST_F(LoopbackTest, PollGroupReportsSocketsWithDataAndClosedPeers) {
    const NLsocket listener = Listen(NL_RELIABLE_PACKETS);
    RawPeer quiet(PortOf(listener));
    RawPeer talking(PortOf(listener));
    RawPeer leaving(PortOf(listener));
    NLsocket accepted[3];
    for (NLsocket& socket : accepted) {
        socket = AcceptWhenReady(listener);
        ASSERT_NE(socket, NL_INVALID);
    }
    const NLint group = nlGroupCreate();
    ASSERT_NE(group, NL_INVALID);
    for (NLsocket socket : accepted) EXPECT_TRUE(nlGroupAddSocket(group, socket));
    NLsocket ready[4];
    EXPECT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 4, 0), 0);
    // Which accepted socket is which peer is not known; data and a close make two ready.
    talking.Send(Frame({1, 2, 3}));
    leaving.Close();
    NLint count = 0;
    for (int i = 0; i < 50 && count < 2; ++i) count = nlPollGroup(group, NL_READ_STATUS, ready, 4, 100);
    ASSERT_EQ(count, 2);
    int ends = 0;
    int packets = 0;
    for (NLint i = 0; i < count; ++i) {
        uint8_t got[8];
        const NLint n = nlRead(ready[i], got, sizeof got);
        if (n == 3) ++packets;
        if (n == NL_INVALID && nlGetError() == NL_MESSAGE_END) ++ends;
    }
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(ends, 1);
    // A closed socket leaves its groups; deleting it again is an error.
    nlClose(accepted[0]);
    EXPECT_FALSE(nlGroupDeleteSocket(group, accepted[0]));
    EXPECT_TRUE(nlGroupDeleteSocket(group, accepted[1]));
    EXPECT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 0, 0), 0);
    EXPECT_TRUE(nlGroupDestroy(group));
    EXPECT_EQ(nlPollGroup(group, NL_READ_STATUS, ready, 4, 0), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_INVALID_GROUP));
}

// A download switches blocking on for its own socket; a connection that a session's
// non-blocking listener accepts meanwhile must stay non-blocking.
TEST_F(LoopbackTest, AcceptedConnectionsTakeTheListenersMode) {
    const NLsocket listener = Listen(NL_RELIABLE_PACKETS);
    ASSERT_TRUE(nlEnable(NL_BLOCKING_IO));
    EXPECT_TRUE(nlGetBoolean(NL_BLOCKING_IO));
    RawPeer peer(PortOf(listener));
    const NLsocket accepted = AcceptWhenReady(listener);
    nlDisable(NL_BLOCKING_IO);
    ASSERT_NE(accepted, NL_INVALID);
    uint8_t got[8];
    EXPECT_EQ(nlRead(accepted, got, sizeof got), 0);  // returns at once: nothing there
}

// A peer that vanishes without a word (switched off, its cable pulled) is found by the kernel:
// both ends of every connection probe an idle peer and bound how long sent data may go
// unacknowledged, so the connection breaks within about 40 s. Loopback cannot lose packets, so
// the settings are what is checked here.
TEST_F(LoopbackTest, ConnectionsProbeForAVanishedPeer) {
    const NLsocket listener = Listen(NL_RELIABLE_PACKETS);
    const NLsocket client = nlOpen(0, NL_RELIABLE_PACKETS);
    const NLaddress address = Loopback(PortOf(listener));
    ASSERT_TRUE(nlConnect(client, &address));
    const NLsocket accepted = AcceptWhenReady(listener);
    ASSERT_NE(accepted, NL_INVALID);
    for (const NLsocket socket : {client, accepted}) {
        const int fd = hawknl::FindSocket(socket)->fd;
        const auto option = [fd](int level, int name) {
            int value = -1;
            socklen_t length = sizeof value;
            getsockopt(fd, level, name, &value, &length);
            return value;
        };
        EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), hawknl::kKeepAliveIdleSeconds);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), hawknl::kKeepAliveIntervalSeconds);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), hawknl::kKeepAliveProbes);
        EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), static_cast<int>(hawknl::kUnacknowledgedLimitMs));
    }
    EXPECT_LE(hawknl::kKeepAliveIdleSeconds + hawknl::kKeepAliveIntervalSeconds * hawknl::kKeepAliveProbes, 60);
    EXPECT_LE(hawknl::kUnacknowledgedLimitMs, 60000u);
}

TEST_F(LoopbackTest, BlockingStreamReadWaitsForData) {
    const NLsocket listener = Listen(NL_RELIABLE);
    nlEnable(NL_BLOCKING_IO);
    const NLsocket client = nlOpen(0, NL_RELIABLE);
    nlDisable(NL_BLOCKING_IO);
    const NLaddress to = Loopback(PortOf(listener));
    ASSERT_TRUE(nlConnect(client, &to));
    const NLsocket server = AcceptWhenReady(listener);
    ASSERT_NE(server, NL_INVALID);
    const char text[] = "abc";
    ASSERT_EQ(nlWrite(server, text, 3), 3);
    char got[8] = {};
    EXPECT_EQ(nlRead(client, got, sizeof got), 3);
    EXPECT_STREQ(got, "abc");
    nlClose(server);
    EXPECT_EQ(nlRead(client, got, sizeof got), NL_INVALID);
    EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_MESSAGE_END));
}

struct AddressCase {
    const char* name;
    bool ok;
    const char* text;  // nlAddrToString of the result
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressFromNameTest : public LoopbackTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressFromNameTest, ParsesDottedAddressesAndPorts) {
    const AddressCase& c = GetParam();
    NLaddress address;
    EXPECT_EQ(nlGetAddrFromName(c.name, &address) == NL_TRUE, c.ok);
    if (!c.ok) {
        EXPECT_EQ(nlGetError(), static_cast<NLenum>(NL_BAD_ADDR));
        EXPECT_FALSE(address.valid);
        return;
    }
    char text[NL_ADDRESS_STRING_LENGTH];
    EXPECT_STREQ(nlAddrToString(&address, text), c.text);
}

INSTANTIATE_TEST_SUITE_P(Names, AddressFromNameTest,
                         ::testing::Values(AddressCase{"127.0.0.1", true, "127.0.0.1"},
                                           AddressCase{"127.0.0.1:26000", true, "127.0.0.1:26000"},
                                           AddressCase{"localhost:80", true, "127.0.0.1:80"},
                                           AddressCase{"127.0.0.1:65536", false, ""},
                                           AddressCase{"127.0.0.1:", false, ""},
                                           AddressCase{"127.0.0.1:8x", false, ""},
                                           AddressCase{"", false, ""}, AddressCase{":80", false, ""}));

TEST_F(LoopbackTest, AddressTextAndPorts) {
    NLaddress address = Loopback();
    char text[NL_ADDRESS_STRING_LENGTH];
    EXPECT_STREQ(nlAddrToString(&address, text), "127.0.0.1");
    EXPECT_TRUE(nlSetAddrPort(&address, 65535));
    EXPECT_EQ(nlGetPortFromAddr(&address), 65535);
    EXPECT_STREQ(nlAddrToString(&address, text), "127.0.0.1:65535");
    address.host = 0xFFFFFFFFu;
    EXPECT_STREQ(nlAddrToString(&address, text), "255.255.255.255:65535");
    NLaddress invalid;
    EXPECT_STREQ(nlAddrToString(&invalid, text), "");
    EXPECT_FALSE(nlSetAddrPort(nullptr, 1));
}

TEST_F(LoopbackTest, LocalAddressesEndWithLoopback) {
    NLint count = 0;
    const NLaddress* all = nlGetAllLocalAddr(&count);
    ASSERT_NE(all, nullptr);
    ASSERT_GT(count, 0);
    char text[NL_ADDRESS_STRING_LENGTH];
    EXPECT_STREQ(nlAddrToString(&all[count - 1], text), "127.0.0.1");
    // A socket bound to loopback reports loopback and its port.
    const NLsocket socket = nlOpen(0, NL_RELIABLE);
    NLaddress local;
    ASSERT_TRUE(nlGetLocalAddr(socket, &local));
    EXPECT_EQ(local.host, Loopback().host);
    EXPECT_NE(local.port, 0);
}

TEST(HawkThreadsTest, MutexChecksItsOwner) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer reports the misuse this test makes on purpose";
#endif
    HTmutex mutex = nullptr;
    ASSERT_EQ(htMutexInit(&mutex), 0);
    EXPECT_EQ(htMutexUnlock(&mutex), static_cast<NLint>(NL_MUTEX_OWNER));
    EXPECT_EQ(htMutexLock(&mutex), 0);
    EXPECT_EQ(htMutexLock(&mutex), static_cast<NLint>(NL_MUTEX_RECURSION));
    EXPECT_EQ(htMutexUnlock(&mutex), 0);
    htMutexDestroy(&mutex);
    EXPECT_EQ(mutex, nullptr);
    EXPECT_EQ(htMutexLock(&mutex), static_cast<NLint>(NL_NULL_POINTER));
}

TEST(HawkThreadsTest, ThreadsRunTheirFunction) {
    static int value = 0;
    const HThreadFunc body = [](void* data) -> void* {
        *static_cast<int*>(data) = 42;
        return data;
    };
    const HThreadID joinable = htThreadCreate(body, &value, NL_TRUE);
    ASSERT_NE(joinable, nullptr);
    void* result = nullptr;
    EXPECT_TRUE(htThreadJoin(joinable, &result));
    EXPECT_EQ(result, &value);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(htThreadCreate(nullptr, nullptr, NL_FALSE), nullptr);
}

}  // namespace
}  // namespace nltest
