// The session record's life: created idle at start-up, closed at shutdown.
#include "net/network_session.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <ctime>

#include "net/network_thread.h"
#include "net/packet_io.h"

NetworkSession* gSession = nullptr;

namespace {

// An eventfd for the thread's wake-up, never one of the standard descriptors (a program that
// closed one of 0 to 2 would otherwise get it back here), nor inherited by a child.
int MakeWakeDescriptor() {
    const int made = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (made < 0 || made > STDERR_FILENO) return made;
    const int moved = fcntl(made, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(made);
    return moved;
}

}  // namespace

NetworkSession::NetworkSession() : wakeDescriptor(MakeWakeDescriptor()) { htMutexInit(&mutex); }

NetworkSession::~NetworkSession() {
    htMutexDestroy(&mutex);
    if (wakeDescriptor >= 0) close(wakeDescriptor);
}

NetworkSession* CreateIdleSession() { return new NetworkSession(); }

void SleepNanoseconds(long ns) {
    timespec wait{ns / 1000000000L, ns % 1000000000L};
    nanosleep(&wait, nullptr);
}

void CloseSession(NetworkSession* session) {
    if (!session) return;
    std::deque<int32_t> leaving;
    {
        SessionLock lock(*session);
        for (const NetPlayer& player : session->localPlayers) {
            if (player.id >= 0) leaving.push_back(player.id);
        }
    }
    for (int32_t id : leaving) {
        NetPacket leave;
        leave.SetKind(kPacketLeave);
        leave.SetB(id);
        WritePacket(session->peerSocket, leave);
    }
    StopNetworkThread(*session);
    for (std::atomic<NLsocket>* socket : {&session->listenSocket, &session->peerSocket}) {
        if (*socket != NL_INVALID) nlClose(*socket);
        *socket = NL_INVALID;
    }
    nlShutdown();
    delete session;  // the destructor destroys the mutex; the lists free their nodes
}

void CloseNetworkSession() {
    NetworkSession* session = gSession;
    gSession = nullptr;
    CloseSession(session);
}
