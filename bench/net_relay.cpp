// Session throughput on loopback: texts relayed from one member's player to another's through
// a host (three session records in one process, each with its own network thread), and the
// processor time a host with nobody connected spends while it waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>

#include "net/network_session.h"
#include "net/session_commands.h"

namespace {

constexpr int kBatch = 64;

NLaddress LoopbackAddress() {
    NLaddress address;
    address.host = htonl(INADDR_LOOPBACK);
    address.valid = NL_TRUE;
    return address;
}

uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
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

// Holds one library use per record, so that one record's restart of the library never closes
// another's sockets, and binds to loopback.
class LibraryUses {
public:
    explicit LibraryUses(int uses) : uses_(uses) {
        for (int i = 0; i < uses_; ++i) nlInit();
        nlSelectNetwork(NL_IP);
        const NLaddress loopback = LoopbackAddress();
        nlSetLocalAddr(&loopback);
    }
    ~LibraryUses() {
        for (int i = 0; i < uses_; ++i) nlShutdown();
    }

private:
    int uses_;
};

void BM_RelayThroughHost(benchmark::State& state) {
    const LibraryUses uses(3);
    NetworkSession host;
    NetworkSession sender;
    NetworkSession receiver;
    const BasicString port(static_cast<int>(FreeLoopbackPort()));
    if (HostSession(host, port) != 1.0 || JoinSession(sender, "127.0.0.1", port) != 1.0 ||
        JoinSession(receiver, "127.0.0.1", port) != 1.0) {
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
    ResetSession(receiver);
    ResetSession(sender);
    ResetSession(host);
}
BENCHMARK(BM_RelayThroughHost)->Arg(16)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A host with nobody but itself: the share of one processor its threads use while idle.
void BM_IdleHostCpu(benchmark::State& state) {
    const LibraryUses uses(1);
    NetworkSession host;
    if (HostSession(host, BasicString(static_cast<int>(FreeLoopbackPort()))) != 1.0) {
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

}  // namespace
