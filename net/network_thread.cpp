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
#include <memory>
#include <new>

#include "net/host_routing.h"
#include "net/member_routing.h"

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
    for (;;) {
        // Taken before the stop check and the pass: whatever a command did before it woke the
        // thread is seen by them, and whatever it does later wakes the wait after the pass.
        TakeWakeUps();
        if (StopRequested()) break;
        try {
            member.RegisterLocalPlayers();
            if (!member.ReadFromHost()) return false;
            if (host) {
                if (!host->AcceptWaiting()) return false;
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
    if (!StopsAtOnce()) End(member, host.get(), groups, watchesAll);
    return true;
}

// The host first reads its own connection to its end (its sending side ended here) and forwards
// every text, with the members still served; then it ends its sending to each member once what
// waits for it is out, and reads each until it closes. A member ends its sending once what its
// program sent is out, and reads until the host closes. New callers wait unanswered meanwhile.
void NetworkThread::End(MemberRouting& member, HostRouting* host, const NLint* groups, bool watchesAll) {
    if (s_.peerSocket == NL_INVALID) return;  // no session to end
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
                forwarded = host->ForwardToEnd();
                // Done: the members' part begins at once.
                by = forwarded ? Clock::time_point::min() : std::min(by, host->NextPassBy());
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
    {
        SessionLock lock(session);
        session.stopRequest = 1;
        session.stopAtOnce = how == SessionStop::kAtOnce ? 1 : 0;
    }
    WakeNetworkThread(session);
    for (;;) {
        {
            SessionLock lock(session);
            if (!session.running) return;
        }
        SleepNanoseconds(50000);
    }
}
