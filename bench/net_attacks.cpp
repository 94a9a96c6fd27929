// How sessions fare under what peers and programs throw at them, on loopback: joins while one
// address floods the host with connections or holds every place it may, a legitimate sender's losses
// while one connection floods the same player from 1 or 64 ids, a program's own burst of 20,000
// texts of 1 KB, and memory after 200,000 commands on a record without a session. Every run is
// bounded; the counters are the figures.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_sessions.h"
#include "tests/support/loopback_attacker.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kJoins = 20;
constexpr int kMaxConnections = 100;

// A raw framed connection to the host from `fromHost` (host order); reads time out after 5 s.
class RawPeer {
public:
    RawPeer(uint16_t port, uint32_t fromHost) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const sockaddr_in from = LoopbackEnd(fromHost, 0);
        bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawPeer() { close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Send(const std::vector<uint8_t>& bytes) const {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The next packet (kind 0 when none came).
    NetPacket Read() const {
        NetPacket packet;
        packet.SetKind(0);
        uint8_t header[4];
        if (!Receive(header, 4) || header[0] != 'N' || header[1] != 'L') return packet;
        const int length = (header[2] << 8) | header[3];
        if (length > kNetPacketSize || !Receive(packet.bytes, static_cast<std::size_t>(length))) {
            packet.SetKind(0);
            return packet;
        }
        packet.AcceptReceived(length);
        return packet;
    }
    int32_t Register(const char* name) const {
        NetPacket registration;
        registration.SetKind(kPacketRegister);
        EncodePlayerRecord(false, name, registration.Payload());
        registration.SetLength(kPlayerRecordSize);
        if (!Send(Frame(registration))) return 0;
        const NetPacket answer = Read();
        return answer.Kind() == kPacketIdAssigned ? answer.A() : 0;
    }
    void Shutdown() const { shutdown(fd_, SHUT_RDWR); }
    bool connected() const { return connected_; }

private:
    bool Receive(uint8_t* bytes, std::size_t n) const {
        std::size_t have = 0;
        while (have < n) {
            const ssize_t got = recv(fd_, bytes + have, n - have, 0);
            if (got <= 0) return false;
            have += static_cast<std::size_t>(got);
        }
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
};

int JoinsThatSucceed(uint16_t port) {
    int joined = 0;
    for (int i = 0; i < kJoins; ++i) {
        NetworkSession member;
        if (JoinSession(member, "127.0.0.1", PortText(port)) == 1.0) ++joined;
        ResetSession(member);
    }
    return joined;
}

// Joins, with the commands' own 250 polls of 20,000 ns, while one thread connects from
// 127.0.0.2 and resets each connection at once, as fast as it can.
void BM_JoinsDuringConnectFlood(benchmark::State& state) {
    const LibraryUses uses(2);
    NetworkSession host;
    const uint16_t port = HostOnFreePort(host);
    if (port == 0) {
        state.SkipWithError("no session");
        return;
    }
    ConnectFlood flood(port);
    usleep(500000);  // the listen queue fills
    int joined = 0;
    const Clock::time_point start = Clock::now();
    const long before = flood.connects();
    for (auto _ : state) joined = JoinsThatSucceed(port);
    const std::chrono::duration<double> seconds = Clock::now() - start;
    const long during = flood.connects() - before;
    flood.Stop();
    ResetSession(host);
    state.counters["joins_of_20"] = joined;
    state.counters["connects_per_s"] = static_cast<double>(during) / seconds.count();
}
BENCHMARK(BM_JoinsDuringConnectFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Joins, each followed by a player, while 127.0.0.2 holds every place it may (it tries for all
// of them), a player on each connection, and sends and reads nothing. The members stay, so each
// needs a place of its own.
void BM_JoinsDuringSlotHoarding(benchmark::State& state) {
    const LibraryUses uses(2);
    NetworkSession host;
    const uint16_t port = HostOnFreePort(host);
    if (port == 0) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<std::unique_ptr<RawPeer>> hoard;
    for (int i = 1; i < kMaxConnections; ++i) {
        hoard.push_back(std::make_unique<RawPeer>(port, kAttackerHost));
        if (hoard.back()->Register("Hoarder") <= 0) break;
    }
    int joined = 0;
    std::vector<std::unique_ptr<NetworkSession>> members;
    for (auto _ : state) {
        for (int i = 0; i < kJoins; ++i) {
            members.push_back(std::make_unique<NetworkSession>());
            members.back()->replyPollSleepNs = 2000000;  // patient: 250 polls of 2 ms
            if (JoinSession(*members.back(), "127.0.0.1", PortText(port)) == 1.0 &&
                std::atoi(AddLocalPlayer(*members.back(), "Newcomer").CStr()) > 0) {
                ++joined;
            }
        }
    }
    for (auto& member : members) ResetSession(*member);
    hoard.clear();
    ResetSession(host);
    state.counters["joins_of_20"] = joined;
}
BENCHMARK(BM_JoinsDuringSlotHoarding)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A member sends numbered texts to one of the host's own players, one every 2 ms, while one
// connection floods that player with 16-byte texts from range(0) ids; the program reads its
// player continuously but stops for 200 ms once a second, as during a load. Counts the member's
// texts that never came.
void BM_SenderLossUnderIdFlood(benchmark::State& state) {
    constexpr double kSeconds = 4.0;
    const int ids = static_cast<int>(state.range(0));
    const LibraryUses uses(3);
    NetworkSession host;
    NetworkSession member;
    const uint16_t port = HostOnFreePort(host);
    if (port == 0 || JoinSession(member, "127.0.0.1", PortText(port)) != 1.0) {
        state.SkipWithError("no session");
        return;
    }
    const std::string alice = AddLocalPlayer(host, "Alice").CStr();
    const std::string bob = AddLocalPlayer(member, "Bob").CStr();
    RawPeer flooder(port, INADDR_LOOPBACK);
    std::vector<int32_t> floodIds;
    for (int i = 0; i < ids; ++i) floodIds.push_back(flooder.Register("Mallory"));
    std::vector<uint8_t> chunk;
    for (int i = 0; i < 1024; ++i) {
        NetPacket text;
        text.SetKind(kPacketText);
        text.SetA(std::atoi(alice.c_str()));
        text.SetB(floodIds[static_cast<std::size_t>(i % ids)]);
        text.SetPayloadText("ffffffffffffffff", 16);
        const std::vector<uint8_t> one = Frame(text);
        chunk.insert(chunk.end(), one.begin(), one.end());
    }
    long sent = 0;
    long received = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            while (!stop && flooder.Send(chunk)) {
            }
        });
        std::thread sender([&] {
            while (!stop) {
                SendTextMessage(member, bob.c_str(), alice.c_str(), ("m" + std::to_string(sent)).c_str());
                ++sent;
                usleep(2000);
            }
        });
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::duration<double>(kSeconds)) {
            const double into = std::chrono::duration<double>(Clock::now() - start).count();
            if (into - static_cast<int>(into) < 0.2) {
                usleep(1000);  // the program is busy loading
                continue;
            }
            const std::string text = ReceiveMessage(host, alice.c_str()).CStr();
            if (text.empty()) {
                usleep(200);
            } else if (text[0] == 'm') {
                ++received;
            }
        }
        stop = true;
        flooder.Shutdown();
        flood.join();
        sender.join();
        for (;;) {  // what is still waiting
            const std::string text = ReceiveMessage(host, alice.c_str()).CStr();
            if (text.empty()) break;
            if (text[0] == 'm') ++received;
        }
    }
    ResetSession(member);
    ResetSession(host);
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["lost"] = static_cast<double>(sent - received);
}
BENCHMARK(BM_SenderLossUnderIdFlood)->Arg(1)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A program's own burst: 20,000 texts of 1,000 bytes in a loop to a raw member that reads
// everything, from a member's player (range(0) = 0) or the host's own (1). Counts texts given
// 1.0, texts refused, texts that arrived, and whether both sessions still answer.
void BM_OwnBurst(benchmark::State& state) {
    constexpr int kBurst = 20000;
    const LibraryUses uses(3);
    NetworkSession host;
    NetworkSession member;
    const uint16_t port = HostOnFreePort(host);
    if (port == 0 || JoinSession(member, "127.0.0.1", PortText(port)) != 1.0) {
        state.SkipWithError("no session");
        return;
    }
    NetworkSession& sender = state.range(0) == 0 ? member : host;
    const std::string from = AddLocalPlayer(sender, "Sender").CStr();
    RawPeer sink(port, INADDR_LOOPBACK);
    const std::string to = std::to_string(sink.Register("Sink"));
    std::atomic<long> arrived{0};
    std::thread reader([&] {
        while (sink.Read().Kind() == kPacketText) ++arrived;
    });
    long accepted = 0;
    long refused = 0;
    const std::string text(1000, 't');
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            ++(SendTextMessage(sender, from.c_str(), to.c_str(), text.c_str()) == 1.0 ? accepted : refused);
        }
    }
    for (int i = 0; i < 500 && arrived < accepted; ++i) usleep(10000);
    member.replyPollSleepNs = host.replyPollSleepNs = 2000000;
    state.counters["member_count"] = RequestPlayerCount(member);
    state.counters["host_count"] = RequestPlayerCount(host);
    sink.Shutdown();
    reader.join();
    state.counters["accepted"] = static_cast<double>(accepted);
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["arrived"] = static_cast<double>(arrived);
    ResetSession(member);
    ResetSession(host);
}
BENCHMARK(BM_OwnBurst)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// 200,000 each of AddLocalPlayer, count, id and name requests on a record without a session.
void BM_IdleSessionCommands(benchmark::State& state) {
    constexpr int kCalls = 200000;
    NetworkSession idle;
    const long before = ResidentBytes();
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            AddLocalPlayer(idle, "Idle");
            RequestPlayerCount(idle);
            RequestPlayerId(idle, 0);
            RequestPlayerName(idle, "101");
        }
    }
    state.counters["grown_MB"] = static_cast<double>(ResidentBytes() - before) / (1 << 20);
}
BENCHMARK(BM_IdleSessionCommands)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
