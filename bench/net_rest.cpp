// What a session's network thread costs while it waits: the processor share of an idle host's
// and an idle member's thread, and of a host's thread serving 4 members that each broadcast a
// text 60 times a second, with the median time a text takes from its send to its reader on
// loopback. Each thread's own processor time is read from /proc (the members' and this
// driver's threads are not counted in a host's share).
#include <dirent.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/loopback_sessions.h"

namespace {

double WallSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::set<long> ProcessThreads() {
    std::set<long> threads;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') threads.insert(std::atol(entry->d_name));
        }
        closedir(dir);
    }
    return threads;
}

// The processor seconds a thread of this process has run; 0 when it cannot be read.
double ThreadCpuSeconds(long thread) {
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/schedstat";
    unsigned long long ns = 0;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        if (std::fscanf(file, "%llu", &ns) != 1) ns = 0;
        std::fclose(file);
    }
    return static_cast<double>(ns) * 1e-9;
}

// Runs `start` and gives the thread it started (the session's network thread), -1 when none.
template <typename Start>
long StartedThread(Start start) {
    const std::set<long> before = ProcessThreads();
    if (!start()) return -1;
    for (long thread : ProcessThreads()) {
        if (before.count(thread) == 0) return thread;
    }
    return -1;
}

// A thread's share of one processor over `seconds` of wall time, while `work` runs.
template <typename Work>
double CpuPercent(long thread, double seconds, Work work) {
    const double cpuStart = ThreadCpuSeconds(thread);
    const double wallStart = WallSeconds();
    work(wallStart + seconds);
    return 100.0 * (ThreadCpuSeconds(thread) - cpuStart) / (WallSeconds() - wallStart);
}

void Rest(double until) {
    while (WallSeconds() < until) SleepNanoseconds(10000000);
}

// range(0): 0 = the host's thread with nobody joined, 1 = a member's thread in a session where
// nobody sends.
void BM_IdleThreadCpu(benchmark::State& state) {
    const LibraryUses uses(2);
    NetworkSession host;
    NetworkSession member;
    uint16_t port = 0;
    const long hostThread = StartedThread([&] { return (port = HostOnFreePort(host)) != 0; });
    const long memberThread =
        state.range(0) == 0 ? hostThread
                            : StartedThread([&] { return JoinSession(member, "127.0.0.1", PortText(port)) == 1.0; });
    if (hostThread < 0 || memberThread < 0) {
        state.SkipWithError("no session");
        return;
    }
    if (state.range(0) == 1) AddLocalPlayer(member, "Idle");
    double percent = 0.0;
    for (auto _ : state) percent = CpuPercent(memberThread, 3.0, Rest);
    state.counters["cpu_percent"] = percent;
    ResetSession(member);
    ResetSession(host);
}
BENCHMARK(BM_IdleThreadCpu)->Arg(0)->Arg(1)->ArgName("member")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Four members, one player each, each broadcasting a 64-byte text every 1/60 s and reading
// what the other three send, all from this one thread.
void BM_HostServingFourMembers(benchmark::State& state) {
    constexpr int kMembers = 4;
    const LibraryUses uses(kMembers + 1);
    NetworkSession host;
    std::vector<std::unique_ptr<NetworkSession>> members;
    std::vector<BasicString> ids;
    uint16_t port = 0;
    const long hostThread = StartedThread([&] { return (port = HostOnFreePort(host)) != 0; });
    for (int i = 0; i < kMembers && hostThread >= 0; ++i) {
        members.push_back(std::make_unique<NetworkSession>());
        if (JoinSession(*members.back(), "127.0.0.1", PortText(port)) != 1.0) break;
        ids.push_back(AddLocalPlayer(*members.back(), ("Member" + std::to_string(i)).c_str()));
    }
    if (hostThread < 0 || static_cast<int>(ids.size()) < kMembers) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<std::vector<double>> sentAt(kMembers);
    std::vector<double> delays;
    long received = 0;
    const auto drive = [&](double until) {
        double nextSend = WallSeconds();
        while (WallSeconds() < until) {
            if (WallSeconds() >= nextSend) {
                for (int i = 0; i < kMembers; ++i) {
                    std::string text = std::to_string(i) + " " + std::to_string(sentAt[i].size()) + " ";
                    text.resize(64, 'x');
                    sentAt[i].push_back(WallSeconds());
                    SendTextMessage(*members[i], ids[i], BasicString("0"), BasicString(text.c_str()));
                }
                nextSend += 1.0 / 60.0;
            }
            for (int i = 0; i < kMembers; ++i) {
                for (;;) {
                    const BasicString text = ReceiveMessage(*members[i], ids[i]);
                    if (text.Length() == 0) break;
                    const int from = std::atoi(text.CStr());
                    const long number = std::atol(std::strchr(text.CStr(), ' ') + 1);
                    if (from < 0 || from >= kMembers || number < 0 || number >= static_cast<long>(sentAt[from].size())) {
                        continue;
                    }
                    delays.push_back(1000.0 * (WallSeconds() - sentAt[from][static_cast<std::size_t>(number)]));
                    ++received;
                }
            }
            SleepNanoseconds(50000);
        }
    };
    double percent = 0.0;
    for (auto _ : state) percent = CpuPercent(hostThread, 5.0, drive);
    std::sort(delays.begin(), delays.end());
    long sent = 0;
    for (const auto& member : sentAt) sent += static_cast<long>(member.size());
    state.counters["cpu_percent"] = percent;
    state.counters["ms_median"] = delays.empty() ? 0.0 : delays[delays.size() / 2];
    state.counters["missing"] = static_cast<double>(sent * (kMembers - 1) - received);
    for (auto& member : members) ResetSession(*member);
    ResetSession(host);
}
BENCHMARK(BM_HostServingFourMembers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
