// The network thread's passes: on every machine the member's routing, on the host also the
// host's. Nothing a peer sends grows memory without bound: message and reply queues are
// capped, texts for the anonymous requester and replies nobody waits for are not kept, the
// host keeps a limited number of connections and of players per connection, and a connection
// that does not take its packets is closed.
#include "net/network_thread.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "net/host_routing.h"
#include "net/member_routing.h"
#include "runtime/lib/device_links.h"

namespace {

using Clock = std::chrono::steady_clock;

// Without a way to watch everything (no wake-up descriptor, a group the library could not
// make), the thread looks again at least this often.
constexpr Clock::duration kBlindWaitLimit = std::chrono::milliseconds(1);
// The rest between passes while work keeps coming (the thread's former sleep of every pass).
constexpr Clock::duration kBusyRest = std::chrono::microseconds(10);

class NetworkThread {
public:
    explicit NetworkThread(NetworkSession& session) : s_(session) {}

    void Run();

private:
    // Passes until a stop request, then the session's end; false when the session must end at
    // once (the host's connection or the listening socket failed).
    bool Serve();
    // The end of a stopped session, within kSessionEndLimit (see there).
    void End(MemberRouting& member, HostRouting* host, const NLint* groups, bool watchesAll);
    bool StopRequested();
    bool StopsAtOnce();
    void Exit(bool requested);
    // Waits until a socket or the wake-up has something for the thread, or `by` comes.
    void WaitForWork(const NLint* groups, NLint count, bool watchesAll, Clock::time_point by);
    void TakeWakeUps();

    NetworkSession& s_;
};

// A group of the listening socket alone, so that a caller wakes the thread.
class ListenGroup {
public:
    explicit ListenGroup(NLsocket listening) {
        if (listening == NL_INVALID) return;
        group_ = nlGroupCreate();
        if (group_ != NL_INVALID && !nlGroupAddSocket(group_, listening)) {
            nlGroupDestroy(group_);
            group_ = NL_INVALID;
        }
    }
    ~ListenGroup() {
        if (group_ != NL_INVALID) nlGroupDestroy(group_);
    }
    ListenGroup(const ListenGroup&) = delete;
    ListenGroup& operator=(const ListenGroup&) = delete;
    NLint group() const { return group_; }

private:
    NLint group_ = NL_INVALID;
};

// One line in the device log for an end that dropped texts.
void ReportEndDrops(const EndDrops& drops) {
    if (drops.Total() == 0) return;
    const auto n = [](uint64_t count) { return static_cast<unsigned long long>(count); };
    char line[400];
    std::snprintf(line, sizeof line,
                  "network: the session's end dropped %llu texts: %llu read from members after the host "
                  "ended its sending or at the end's limit, %llu waiting to be forwarded at the limit, "
                  "%llu not taken by members reset at the limit, %llu for this machine's players, "
                  "%llu of this machine's program not taken by the host",
                  n(drops.Total()), n(drops.readUnforwarded), n(drops.stillWaiting), n(drops.untakenByReset),
                  n(drops.forLocalPlayers), n(drops.ownUntaken));
    gDeviceLinks.logLine(line);
}

bool NetworkThread::StopRequested() {
    SessionLock lock(s_);
    return s_.stopRequest != 0;
}

bool NetworkThread::StopsAtOnce() {
    SessionLock lock(s_);
    return s_.stopAtOnce != 0;
}

bool NetworkThread::Serve() {
    MemberRouting member(s_);
    std::unique_ptr<HostRouting> host;
    if (s_.listenSocket != NL_INVALID) host = std::make_unique<HostRouting>(s_, member);
    const ListenGroup listening(s_.listenSocket);
    const NLint groups[] = {member.group(), host ? host->group() : NL_INVALID, listening.group()};
    const NLint count = host ? 3 : 1;
    const bool watchesAll = s_.wakeDescriptor >= 0 && std::find(groups, groups + count, NL_INVALID) == groups + count;
    bool failed = false;
    for (;;) {
        // Taken before the stop check and the pass: whatever a command did before it woke the
        // thread is seen by them, and whatever it does later wakes the wait after the pass.
        TakeWakeUps();
        if (StopRequested()) break;
        try {
            member.RegisterLocalPlayers();
            failed = !member.ReadFromHost() || (host && !host->AcceptWaiting());
            if (failed) break;
            if (host) {
                host->ServeMembers();
                host->CloseIdleConnections();
            }
            member.SendUnwantedLeaves();
        } catch (const std::bad_alloc&) {
            // Out of memory: what this pass read is lost, as for a dropped packet; the session
            // goes on and the next pass may find memory again.
            s_.incoming.clear();
        }
        Clock::time_point by = member.NextPassBy();
        if (host) by = std::min(by, host->NextPassBy());
        WaitForWork(groups, count, watchesAll, by);
    }
    // A join that failed owes nothing; any other end says what it dropped.
    if (!failed && StopsAtOnce()) return true;
    if (!failed) End(member, host.get(), groups, watchesAll);
    EndDrops drops = host ? host->endDrops() : EndDrops{};
    member.CountEndDrops(&drops);
    ReportEndDrops(drops);
    return !failed;
}

// The host goes on serving as in the session while it reads its own connection to its end (its
// sending side ended here) and until every member has gone quiet; then it ends its sending to
// each member once what waits for it is out, and reads each until it closes. A member ends its
// sending once what its program sent is out, and reads until the host closes. New callers wait
// unanswered meanwhile.
void NetworkThread::End(MemberRouting& member, HostRouting* host, const NLint* groups, bool watchesAll) {
    if (s_.peerSocket == NL_INVALID) return;  // no session to end
    member.BeginEnd();
    const Clock::time_point deadline = Clock::now() + kSessionEndLimit;
    bool forwarded = false;
    try {
        for (;;) {
            TakeWakeUps();
            const Clock::time_point now = Clock::now();
            Clock::time_point by = deadline;
            bool done = false;
            if (!host) {
                done = member.FinishWithHost(now, &by);
            } else if (!forwarded) {
                member.EndSending(now);  // so the host's own connection comes to its end
                forwarded = host->ForwardToEnd(now, &by);
                if (forwarded) by = Clock::time_point::min();  // the members' part begins at once
            } else {
                done = host->FinishMembers(now, &by);
            }
            if (done || Clock::now() >= deadline) break;
            // Once the host's own connection is closed, its far end reads as ended: not waited on.
            if (forwarded) {
                WaitForWork(groups + 1, 1, watchesAll, std::min(by, deadline));
            } else {
                WaitForWork(groups, host ? 2 : 1, watchesAll, std::min(by, deadline));
            }
        }
    } catch (const std::bad_alloc&) {
        s_.incoming.clear();  // no memory to end in order: what is left is closed
    }
    if (host) host->CutUnfinished();
}

void NetworkThread::WaitForWork(const NLint* groups, NLint count, bool watchesAll, Clock::time_point by) {
    const Clock::time_point now = Clock::now();
    // Work that is there at once after a pass: a short rest first, the pace of the passes kept
    // as it was, so a busy host forwards no faster than before to members that read slowly.
    const auto rest = [&] { SleepNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(kBusyRest).count()); };
    if (by <= now) {
        rest();
        return;
    }
    if (!watchesAll) by = std::min(by, now + kBlindWaitLimit);
    NLint timeout = -1;
    if (by != Clock::time_point::max()) {
        // Rounded up: a wait that ends before its deadline would only wait again.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(by - now).count();
        timeout = static_cast<NLint>(std::min<long long>((left + 999) / 1000, INT32_MAX));
    }
    if (nlGroupsWait(groups, count, s_.wakeDescriptor, timeout) == NL_INVALID) {
        nlGetError();
        // A group gone or the poll failing: look again soon rather than spin.
        SleepNanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(kBlindWaitLimit).count());
    } else if (Clock::now() - now < kBusyRest) {
        rest();
    }
}

void NetworkThread::TakeWakeUps() {
    if (s_.wakeDescriptor < 0) return;
    uint64_t count = 0;
    while (read(s_.wakeDescriptor, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

// Leaves the thread. When it leaves on a failure rather than on request, the session is closed
// here, both sockets with it, so that the main thread's commands fail at once.
void NetworkThread::Exit(bool requested) {
    s_.incoming.clear();
    SessionLock lock(s_);
    if (!requested) {
        for (std::atomic<NLsocket>* socket : {&s_.listenSocket, &s_.peerSocket}) {
            if (*socket != NL_INVALID) nlClose(*socket);
            *socket = NL_INVALID;
        }
    }
    s_.stopRequest = 1;
    s_.running = 0;
    // Told while the mutex is held, so the stopper cannot take the record before it is done.
    s_.threadEnded.notify_all();
    // Nothing of the record may be touched after this: the stopper owns it from here.
}

void NetworkThread::Run() {
    {
        // The starter already cleared the stop request; clearing it again here would lose a
        // stop that came before this thread first ran.
        SessionLock lock(s_);
        s_.running = 1;
    }
    bool requested = true;
    try {
        requested = Serve();
    } catch (const std::bad_alloc&) {
        requested = false;  // not even the routing's set-up found memory
    }
    Exit(requested);
}

}  // namespace

void* NetworkThreadMain(void* session) {
    NetworkThread(*static_cast<NetworkSession*>(session)).Run();
    return nullptr;
}

void StartNetworkThread(NetworkSession& session) {
    {
        SessionLock lock(session);
        session.running = 1;
        session.stopRequest = 0;
        session.stopAtOnce = 0;
    }
    if (!htThreadCreate(NetworkThreadMain, &session, NL_FALSE)) {
        SessionLock lock(session);
        session.running = 0;
    }
}

void WakeNetworkThread(const NetworkSession& session) {
    if (session.wakeDescriptor < 0) return;
    const uint64_t one = 1;
    // A full counter (never in practice) already wakes the thread.
    while (write(session.wakeDescriptor, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void StopNetworkThread(NetworkSession& session, SessionStop how) {
    SessionLock lock(session);
    session.stopRequest = 1;
    session.stopAtOnce = how == SessionStop::kAtOnce ? 1 : 0;
    WakeNetworkThread(session);
    session.threadEnded.wait(lock, [&] { return session.running == 0; });
}
