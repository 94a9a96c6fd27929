// Session throughput on loopback: texts relayed from one member's player through a host to
// another member's player or to one of the host's own (session records in one process, each
// with its own network thread), the
// processor time a host with nobody connected spends while it waits, and how a legitimate pair
// of members and the host's own requests fare while raw peers flood its host, how long a text
// takes under a broadcast flood, and how joins fare while many addresses crowd the places.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_sessions.h"
#include "tests/support/loopback_attacker.h"
#include "tests/support/playerless_crowd.h"

namespace {

constexpr int kBatch = 64;

// Takes player `id`'s next text in `session` as ReceiveMessage does, without the last-sender
// global, which another pair's thread sets at the same time.
bool TakeTextFor(NetworkSession& session, int32_t id, std::string* text) {
    SessionLock lock(session);
    for (NetPlayer& player : session.localPlayers) {
        if (player.id != id || player.messages.empty()) continue;
        *text = player.messages.TakeFront().text;
        return true;
    }
    return false;
}

double ProcessSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// range(0): the text's length; range(1): 0 = the receiver is another member's player, 1 = one
// of the host's own players.
void BM_RelayThroughHost(benchmark::State& state) {
    const LibraryUses uses(3);
    NetworkSession host;
    NetworkSession sender;
    NetworkSession member;
    NetworkSession& receiver = state.range(1) == 0 ? member : host;
    const uint16_t portNumber = HostOnFreePort(host);
    const BasicString port = PortText(portNumber);
    if (portNumber == 0 || JoinSession(sender, "127.0.0.1", port) != 1.0 ||
        (&receiver == &member && JoinSession(member, "127.0.0.1", port) != 1.0)) {
        state.SkipWithError("no session");
        return;
    }
    const BasicString from = AddLocalPlayer(sender, "Sender");
    const BasicString to = AddLocalPlayer(receiver, "Receiver");
    const BasicString text(std::string(static_cast<std::size_t>(state.range(0)), 'm').c_str());
    long lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) SendTextMessage(sender, from, to, text);
        int received = 0;
        const double deadline = WallSeconds() + 5.0;
        while (received < kBatch && WallSeconds() < deadline) {
            if (ReceiveMessage(receiver, to).Length() > 0) {
                ++received;
            } else {
                SleepNanoseconds(5000);
            }
        }
        lost += kBatch - received;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["lost"] = static_cast<double>(lost);
    ResetSession(member);
    ResetSession(sender);
    ResetSession(host);
}
BENCHMARK(BM_RelayThroughHost)
    ->ArgsProduct({{16, 1000}, {0, 1}})
    ->ArgNames({"length", "to_host_player"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A host with nobody but itself: the share of one processor its threads use while idle.
void BM_IdleHostCpu(benchmark::State& state) {
    const LibraryUses uses(1);
    NetworkSession host;
    if (HostOnFreePort(host) == 0) {
        state.SkipWithError("no session");
        return;
    }
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpuStart = ProcessSeconds();
        const double wallStart = WallSeconds();
        SleepNanoseconds(100000000);
        cpu += ProcessSeconds() - cpuStart;
        wall += WallSeconds() - wallStart;
    }
    state.counters["cpu_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
    ResetSession(host);
}
BENCHMARK(BM_IdleHostCpu)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// A pair of members of one host: a sender keeping a window of numbered texts in flight to a
// receiver that reads continuously, both driven by one thread of their own. A text that never
// comes (a hole in the numbers, or a second with nothing) counts as lost.
class MessagingPair {
public:
    static constexpr int kWindow = 16;

    bool Join(const BasicString& port) {
        if (JoinSession(sender_, "127.0.0.1", port) != 1.0 || JoinSession(receiver_, "127.0.0.1", port) != 1.0) {
            return false;
        }
        from_ = AddLocalPlayer(sender_, "PairSender");
        to_ = AddLocalPlayer(receiver_, "PairReceiver");
        toId_ = std::atoi(to_.CStr());
        return toId_ > 0 && std::atoi(from_.CStr()) > 0;
    }
    int32_t receiverId() const { return toId_; }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ResetSession(receiver_);
        ResetSession(sender_);
    }
    long delivered() const { return delivered_; }
    long lost() const { return lost_; }

private:
    bool TakeText(std::string* text) { return TakeTextFor(receiver_, toId_, text); }
    void Run() {
        long sent = 0;
        long expected = 0;
        double lastProgress = WallSeconds();
        std::string text;
        while (!stop_) {
            while (sent - expected < kWindow) {
                SendTextMessage(sender_, from_, to_, BasicString(("p" + std::to_string(sent++)).c_str()));
            }
            if (TakeText(&text)) {
                if (text[0] != 'p') continue;  // the flood's
                const long number = std::atol(text.c_str() + 1);
                if (number < expected) continue;
                lost_ += number - expected;
                expected = number + 1;
                ++delivered_;
                lastProgress = WallSeconds();
            } else if (WallSeconds() - lastProgress > 1.0) {
                lost_ += sent - expected;
                expected = sent;
                lastProgress = WallSeconds();
            } else {
                SleepNanoseconds(5000);
            }
        }
    }

    NetworkSession sender_;
    NetworkSession receiver_;
    BasicString from_;
    BasicString to_;
    int32_t toId_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> delivered_{0};
    std::atomic<long> lost_{0};
    std::thread thread_;
};

// A host with a messaging pair on it.
struct HostWithPair {
    NetworkSession host;
    uint16_t port = 0;
    MessagingPair pair;

    bool Start() {
        port = HostOnFreePort(host);
        return port != 0 && pair.Join(PortText(port));
    }
    void Stop() {
        pair.Stop();
        ResetSession(host);
    }
};

NetPacket Text(int32_t to, std::size_t length) {
    NetPacket packet;
    packet.SetKind(kPacketText);
    packet.SetA(to);
    const std::string text(length, 'f');
    packet.SetPayloadText(text.c_str(), static_cast<int32_t>(length));
    return packet;
}

// Raw connections to a host, each with its players registered, that never read; the first sends
// its packets as fast as the host takes them, the others hold their players.
class Flooders {
public:
    // Opens `connections` connections and registers `players` players over each; false when the
    // host refused one.
    bool Connect(uint16_t port, int connections, int players) {
        for (int c = 0; c < connections; ++c) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            // Each from a loopback address of its own (127.0.0.10 and on): one address holds at
            // most half the host's places.
            const sockaddr_in from = LoopbackEnd(0x7F00000A + static_cast<uint32_t>(c), 0);
            const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
                connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                close(fd);
                return false;
            }
            timeval wait{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            fds_.push_back(fd);
            int32_t id = 0;
            for (int p = 0; p < players; ++p) {
                if ((id = Register(fd)) <= 0) return false;
            }
            ids_.push_back(id);
        }
        return true;
    }
    // The first connection sends `packet`, signed by its last player, over and over.
    void Start(NetPacket packet) {
        packet.SetB(ids_[0]);
        const std::vector<uint8_t> one = Frame(packet);
        while (chunk_.size() < 16384) chunk_.insert(chunk_.end(), one.begin(), one.end());
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : fds_) close(fd);
        fds_.clear();
    }

private:
    static int32_t Register(int fd) { return RegisterRawPlayer(fd, "Flooder"); }
    void Run() {
        timeval wait{0, 100000};
        setsockopt(fds_[0], SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::size_t offset = 0;
        while (!stop_) {
            const ssize_t n = send(fds_[0], chunk_.data() + offset, chunk_.size() - offset, MSG_NOSIGNAL);
            if (n > 0) offset = (offset + static_cast<std::size_t>(n)) % chunk_.size();
        }
    }

    std::vector<int> fds_;
    std::vector<int32_t> ids_;
    std::vector<uint8_t> chunk_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A legitimate pair's message rate on an attacked host over that of a pair on an untouched host
// in the same seconds, divided by the same ratio before the attack: 1 when the flood costs the
// pair nothing. range(0): 0 = one raw member floods the pair's receiver with texts; otherwise
// 94 raw members each register range(0) players and one of them floods texts for a player
// nobody has, so that only the host's routing works for them.
void BM_PairUnderFlood(benchmark::State& state) {
    constexpr double kQuietSeconds = 2.0;
    constexpr double kSettleSeconds = 0.5;
    constexpr double kAttackSeconds = 3.0;
    constexpr int kRoutingFlooders = 94;
    const int playersPerFlooder = static_cast<int>(state.range(0));
    const LibraryUses uses(7);
    HostWithPair attacked;
    HostWithPair untouched;
    Flooders flood;
    const bool ready = attacked.Start() && untouched.Start() &&
                       flood.Connect(attacked.port,
                                     playersPerFlooder == 0 ? 1 : kRoutingFlooders,
                                     std::max(playersPerFlooder, 1));
    if (!ready) {
        state.SkipWithError("no session");
        flood.Stop();
        attacked.Stop();
        untouched.Stop();
        return;
    }
    double ratio = 0.0;
    for (auto _ : state) {
        attacked.pair.Start();
        untouched.pair.Start();
        const auto window = [&](double seconds, double* attackedRate, double* untouchedRate) {
            const long a0 = attacked.pair.delivered();
            const long u0 = untouched.pair.delivered();
            SleepNanoseconds(static_cast<long>(seconds * 1e9));
            *attackedRate = static_cast<double>(attacked.pair.delivered() - a0) / seconds;
            *untouchedRate = static_cast<double>(untouched.pair.delivered() - u0) / seconds;
        };
        double quietAttacked = 0.0;
        double quietUntouched = 0.0;
        window(kQuietSeconds, &quietAttacked, &quietUntouched);
        const int32_t target = playersPerFlooder == 0 ? attacked.pair.receiverId() : INT32_MAX;
        flood.Start(Text(target, 64));
        SleepNanoseconds(static_cast<long>(kSettleSeconds * 1e9));
        double floodAttacked = 0.0;
        double floodUntouched = 0.0;
        window(kAttackSeconds, &floodAttacked, &floodUntouched);
        flood.Stop();
        if (quietAttacked > 0.0 && floodUntouched > 0.0) {
            ratio = (floodAttacked / floodUntouched) / (quietAttacked / quietUntouched);
        }
        state.counters["pair_quiet_per_s"] = quietAttacked;
        state.counters["pair_flood_per_s"] = floodAttacked;
    }
    attacked.Stop();
    untouched.Stop();
    state.counters["ratio"] = ratio;
    state.counters["lost"] = static_cast<double>(attacked.pair.lost());
}
BENCHMARK(BM_PairUnderFlood)->Arg(0)->Arg(1)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Raw connections from one other loopback address (127.0.0.2), each with 64 named players, all
// broadcasting 1 KB texts as fast as the host takes them and reading every copy the host
// forwards to them, so that nothing but the host's routing limits the flood. One thread drives
// them all.
class BroadcastFlood {
public:
    static constexpr int kPlayers = 64;

    bool Connect(uint16_t port, int connections) {
        for (int c = 0; c < connections; ++c) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in from = LoopbackEnd(kAttackerHost, 0);
            const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port);
            timeval wait{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
                connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                close(fd);
                return false;
            }
            fds_.push_back(fd);
            int32_t id = 0;
            for (int p = 0; p < kPlayers; ++p) {
                if ((id = RegisterOver(fd)) <= 0) return false;
            }
            NetPacket text;
            text.SetKind(kPacketText);
            text.SetA(-1);
            text.SetB(id);
            const std::string body(1000, 'b');
            text.SetPayloadText(body.c_str(), static_cast<int32_t>(body.size()));
            chunks_.emplace_back();
            const std::vector<uint8_t> one = Frame(text);
            while (chunks_.back().size() < 16384) chunks_.back().insert(chunks_.back().end(), one.begin(), one.end());
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        }
        offsets_.assign(fds_.size(), 0);
        return true;
    }
    void Start() {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void Close() {
        Stop();
        for (int fd : fds_) close(fd);
        fds_.clear();
    }

private:
    static int32_t RegisterOver(int fd) { return RegisterRawPlayer(fd, "Broadcaster"); }
    void Run() {
        std::vector<uint8_t> sink(1 << 16);
        while (!stop_) {
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                while (recv(fds_[i], sink.data(), sink.size(), 0) > 0) {
                }
                std::vector<uint8_t>& chunk = chunks_[i];
                const ssize_t n = send(fds_[i], chunk.data() + offsets_[i], chunk.size() - offsets_[i], MSG_NOSIGNAL);
                if (n > 0) offsets_[i] = (offsets_[i] + static_cast<std::size_t>(n)) % chunk.size();
            }
        }
    }

    std::vector<int> fds_;
    std::vector<std::vector<uint8_t>> chunks_;
    std::vector<std::size_t> offsets_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// How the host's own program and a legitimate pair fare while range(0) connections from one
// address, 64 players each, broadcast 1 KB texts: the pair's message rate under the flood over
// its rate before (against a pair on an untouched host in the same seconds, as above), and of 40
// player-count requests the host's own program makes meanwhile, how many fail and their median
// time.
void BM_HostUnderBroadcastFlood(benchmark::State& state) {
    constexpr double kQuietSeconds = 2.0;
    constexpr double kSettleSeconds = 0.5;
    constexpr int kRequests = 40;
    const LibraryUses uses(7);
    HostWithPair attacked;
    HostWithPair untouched;
    BroadcastFlood flood;
    if (!attacked.Start() || !untouched.Start() || !flood.Connect(attacked.port, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no session");
        flood.Close();
        attacked.Stop();
        untouched.Stop();
        return;
    }
    const double expected = static_cast<double>(state.range(0) * BroadcastFlood::kPlayers + 2);
    double ratio = 0.0;
    int failed = 0;
    std::vector<double> times;
    for (auto _ : state) {
        attacked.pair.Start();
        untouched.pair.Start();
        const long a0 = attacked.pair.delivered();
        const long u0 = untouched.pair.delivered();
        SleepNanoseconds(static_cast<long>(kQuietSeconds * 1e9));
        const double quietAttacked = static_cast<double>(attacked.pair.delivered() - a0);
        const double quietUntouched = static_cast<double>(untouched.pair.delivered() - u0);
        flood.Start();
        SleepNanoseconds(static_cast<long>(kSettleSeconds * 1e9));
        const long a1 = attacked.pair.delivered();
        const long u1 = untouched.pair.delivered();
        const double start = WallSeconds();
        for (int i = 0; i < kRequests; ++i) {
            const double asked = WallSeconds();
            if (RequestPlayerCount(attacked.host) != expected) ++failed;
            times.push_back(WallSeconds() - asked);
            SleepNanoseconds(20000000);
        }
        const double seconds = WallSeconds() - start;
        const double floodAttacked = static_cast<double>(attacked.pair.delivered() - a1) / seconds;
        const double floodUntouched = static_cast<double>(untouched.pair.delivered() - u1) / seconds;
        flood.Stop();
        if (quietAttacked > 0.0 && floodUntouched > 0.0) {
            ratio = (floodAttacked / floodUntouched) / (quietAttacked / quietUntouched);
        }
        state.counters["pair_quiet_per_s"] = quietAttacked / kQuietSeconds;
        state.counters["pair_flood_per_s"] = floodAttacked;
    }
    flood.Close();
    attacked.Stop();
    untouched.Stop();
    std::sort(times.begin(), times.end());
    state.counters["ratio"] = ratio;
    state.counters["own_requests_failed"] = failed;
    state.counters["own_request_ms_median"] = times.empty() ? 0.0 : 1000.0 * times[times.size() / 2];
}
BENCHMARK(BM_HostUnderBroadcastFlood)->Arg(4)->Arg(30)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Delays of numbered texts from one member's player to another's: one sent every 20 ms, the
// receiver drained continuously; what the sender's clock says each took, in milliseconds.
class TextDelays {
public:
    bool Join(const BasicString& port) {
        if (JoinSession(sender_, "127.0.0.1", port) != 1.0 || JoinSession(receiver_, "127.0.0.1", port) != 1.0) {
            return false;
        }
        from_ = AddLocalPlayer(sender_, "DelaySender");
        to_ = AddLocalPlayer(receiver_, "DelayReceiver");
        toId_ = std::atoi(to_.CStr());
        return toId_ > 0 && std::atoi(from_.CStr()) > 0;
    }
    // Sends and takes texts for `seconds`; the median delay of those sent in that time (texts
    // still missing a second later count as taking that long).
    double MedianMs(double seconds) {
        std::vector<double> sentAt;
        std::vector<double> delays;
        const double end = WallSeconds() + seconds;
        double nextSend = WallSeconds();
        while (WallSeconds() < end + 1.0 && (delays.size() < sentAt.size() || WallSeconds() < end)) {
            if (WallSeconds() >= nextSend && WallSeconds() < end) {
                SendTextMessage(sender_, from_, to_, BasicString(("d" + std::to_string(base_ + sentAt.size())).c_str()));
                sentAt.push_back(WallSeconds());
                nextSend += 0.02;
            }
            std::string text;
            while (TakeText(&text)) {
                if (text[0] != 'd') continue;
                const long number = std::atol(text.c_str() + 1) - base_;
                if (number >= 0 && number < static_cast<long>(sentAt.size())) {
                    delays.push_back(1000.0 * (WallSeconds() - sentAt[static_cast<std::size_t>(number)]));
                }
            }
            SleepNanoseconds(100000);
        }
        lost_ += static_cast<long>(sentAt.size() - delays.size());
        while (delays.size() < sentAt.size()) delays.push_back(1000.0 * (WallSeconds() - sentAt[delays.size()]));
        base_ += static_cast<long>(sentAt.size());
        std::sort(delays.begin(), delays.end());
        return delays.empty() ? 0.0 : delays[delays.size() / 2];
    }
    void Leave() {
        ResetSession(receiver_);
        ResetSession(sender_);
    }
    long lost() const { return lost_; }

private:
    bool TakeText(std::string* text) { return TakeTextFor(receiver_, toId_, text); }

    NetworkSession sender_;
    NetworkSession receiver_;
    BasicString from_;
    BasicString to_;
    int32_t toId_ = 0;
    long base_ = 0;
    long lost_ = 0;
};

// A member's texts to another member while range(0) connections from one address, 64 players
// each, broadcast 1 KB texts as fast as the host takes them: the median delay before and during
// the flood, in the same run, and their ratio; and, under the flood, how many of 20 player-count
// requests the host's own program makes, each right after a broadcast of its own, fail.
void BM_TextDelayUnderBroadcastFlood(benchmark::State& state) {
    const LibraryUses uses(4);
    NetworkSession host;
    const uint16_t port = HostOnFreePort(host);
    TextDelays pair;
    BroadcastFlood flood;
    if (port == 0 || !pair.Join(PortText(port)) || !flood.Connect(port, static_cast<int>(state.range(0)))) {
        state.SkipWithError("no session");
        flood.Close();
        pair.Leave();
        ResetSession(host);
        return;
    }
    const BasicString hostPlayer = AddLocalPlayer(host, "HostPlayer");
    const double expected = static_cast<double>(state.range(0) * BroadcastFlood::kPlayers + 3);
    int failed = 0;
    for (auto _ : state) {
        const double quiet = pair.MedianMs(1.0);
        flood.Start();
        SleepNanoseconds(500000000);
        const double flooded = pair.MedianMs(2.0);
        for (int i = 0; i < 20; ++i) {
            SendTextMessage(host, hostPlayer, BasicString("0"), BasicString("own"));
            if (RequestPlayerCount(host) != expected) ++failed;
            SleepNanoseconds(20000000);
        }
        flood.Stop();
        state.counters["quiet_ms_median"] = quiet;
        state.counters["flood_ms_median"] = flooded;
        state.counters["ratio"] = quiet > 0.0 ? flooded / quiet : 0.0;
    }
    state.counters["lost"] = static_cast<double>(pair.lost());
    state.counters["own_requests_failed"] = failed;
    flood.Close();
    pair.Leave();
    ResetSession(host);
}
BENCHMARK(BM_TextDelayUnderBroadcastFlood)->Arg(30)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Joins (with the program's own polls) while 300 player-less connections from 30 addresses
// reconnect as soon as they are closed: how many of 20 succeed, and the median and slowest time.
void BM_JoinUnderAddressCrowd(benchmark::State& state) {
    constexpr int kJoins = 20;
    const LibraryUses uses(2);
    NetworkSession host;
    NetworkSession member;
    const uint16_t port = HostOnFreePort(host);
    if (port == 0) {
        state.SkipWithError("no session");
        return;
    }
    int joined = 0;
    std::vector<double> times;
    for (auto _ : state) {
        PlayerlessCrowd crowd(port, 30, 10);
        SleepNanoseconds(300000000);
        for (int i = 0; i < kJoins; ++i) {
            const double start = WallSeconds();
            if (JoinSession(member, "127.0.0.1", PortText(port)) == 1.0) ++joined;
            times.push_back(1000.0 * (WallSeconds() - start));
            ResetSession(member);
        }
        crowd.Stop();
    }
    std::sort(times.begin(), times.end());
    state.counters["joined_of_20"] = joined;
    state.counters["join_ms_median"] = times.empty() ? 0.0 : times[times.size() / 2];
    state.counters["join_ms_max"] = times.empty() ? 0.0 : times.back();
    ResetSession(host);
}
BENCHMARK(BM_JoinUnderAddressCrowd)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
