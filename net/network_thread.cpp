// The network thread's passes: on every machine the member's routing, on the host also the
// host's. Nothing a peer sends grows memory without bound: message and reply queues are
// capped, texts for the anonymous requester and replies nobody waits for are not kept, the
// host keeps a limited number of connections and of players per connection, and a connection
// that does not take its packets is closed.
#include "net/network_thread.h"

#include <memory>
#include <new>

#include "net/host_routing.h"
#include "net/member_routing.h"

namespace {

class NetworkThread {
public:
    explicit NetworkThread(NetworkSession& session) : s_(session) {}

    void Run();

private:
    // Passes until a stop request; false when the session must end (the host's connection or
    // the listening socket failed).
    bool Serve();
    bool StopRequested();
    void Exit(bool requested);

    NetworkSession& s_;
};

bool NetworkThread::StopRequested() {
    SessionLock lock(s_);
    return s_.stopRequest != 0;
}

bool NetworkThread::Serve() {
    MemberRouting member(s_);
    std::unique_ptr<HostRouting> host;
    if (s_.listenSocket != NL_INVALID) host = std::make_unique<HostRouting>(s_, member);
    while (!StopRequested()) {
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
        SleepNanoseconds(10000);
    }
    return true;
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
    }
    if (!htThreadCreate(NetworkThreadMain, &session, NL_FALSE)) {
        SessionLock lock(session);
        session.running = 0;
    }
}

void StopNetworkThread(NetworkSession& session) {
    {
        SessionLock lock(session);
        session.stopRequest = 1;
    }
    for (;;) {
        {
            SessionLock lock(session);
            if (!session.running) return;
        }
        SleepNanoseconds(50000);
    }
}
