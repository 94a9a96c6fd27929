// The session record's life: created idle at start-up, closed at shutdown.
#include "net/network_session.h"

#include <ctime>

#include "net/network_thread.h"
#include "net/packet_io.h"

NetworkSession* gSession = nullptr;

NetworkSession::NetworkSession() { htMutexInit(&mutex); }

NetworkSession::~NetworkSession() { htMutexDestroy(&mutex); }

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
