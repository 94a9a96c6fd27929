// The session record shared by the main thread and the network thread, the player and queue
// nodes hanging off it, and the engine's one record gSession with its start-up and shutdown.
// Lists and queues are std::list (stable nodes, unlinked anywhere); a queue's node is a
// NetQueueNode holding one whole packet. The host's table of all players is indexed by id and
// by connection.
// Mutex rule: local players (ids, message queues), the reply queue, the registration queue and
// the flags only under `mutex`; the incoming queue and the host-players list belong to the
// network thread; sockets and types change only while the thread is stopped (or in its own
// exit), so they are atomics read without the mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>

#include "net/host_players.h"
#include "net/net_packet.h"
#include "net/net_player.h"
#include "platform/hawknl/hawkthreads.h"
#include "platform/hawknl/nl.h"

struct NetworkSession {
    NetworkSession();
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    int32_t nextPlayerId = 101;
    int32_t localPlayerId = -1;
    uint8_t hostFlag = 0;
    std::atomic<NLsocket> listenSocket{NL_INVALID};
    std::atomic<NLsocket> peerSocket{NL_INVALID};
    // On the host: the local end of the peer socket, read once it connected. The accepted
    // connection whose far end is exactly this address and port is the host's own (no other
    // connection can have it); invalid when it could not be read.
    NLaddress ownAddress{};
    std::list<NetPlayer> localPlayers;
    HostPlayerTable hostPlayers;
    int32_t networkType = NL_IP;
    int32_t connectionType = NL_RELIABLE_PACKETS;
    uint8_t stopRequest = 1;
    uint8_t stopAtOnce = 0;  // with the stop request: end without delivering (SessionStop::kAtOnce)
    uint8_t running = 0;
    HTmutex mutex = nullptr;
    // Told, under `mutex`, when the thread clears running: a stop waits on it.
    std::condition_variable_any threadEnded;
    NetQueue incoming;  // packets the thread read in its current pass
    NetQueue replies;   // the host's replies waiting for SendAndAwaitReply
    // Set while SendAndAwaitReply waits; replies that come at any other time are dropped.
    uint8_t awaitingReply = 0;

    // The network thread's wake-up (an eventfd, -1 when none could be made): whoever gives the
    // thread work while it waits writes to it (see WakeNetworkThread).
    const int wakeDescriptor;

    // Register packets sent and not yet answered, oldest first, by serial. The host answers in
    // order on each connection, so the front is the one the next id belongs to.
    std::deque<uint64_t> pendingRegistrations;
    uint64_t nextRegistration = 1;
    // Sleep between the polls of a wait for an id or a reply. The number of polls is fixed at
    // 250; how long they last is the platform's matter (tests on a busy machine lengthen it).
    long replyPollSleepNs = 20000;
    // How long the host keeps a member's connection that has no registered player: from its
    // accept, or from its last player's leave. Tests shorten it.
    long playerlessConnectionMs = 10000;
    // How long the host keeps a member that takes nothing of what waits for it (see
    // HostRouting::CutFrozenMembers). Tests shorten it.
    long frozenMemberMs = 30000;
};

// Holds the session mutex for a scope.
class SessionLock {
public:
    explicit SessionLock(NetworkSession& session) : mutex_(&session.mutex) { htMutexLock(mutex_); }
    ~SessionLock() { htMutexUnlock(mutex_); }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    // For a wait on a condition: released while waiting, held again after.
    void lock() { htMutexLock(mutex_); }
    void unlock() { htMutexUnlock(mutex_); }

private:
    HTmutex* mutex_;
};

extern NetworkSession* gSession;

// The start-up's idle record: next id 101, no sockets, empty lists, stop request set, not
// running, mutex initialised.
NetworkSession* CreateIdleSession();
// The shutdown's part for gSession: a leave packet for every local player with an id, the
// thread stopped once it has ended the session in order (see kSessionEndLimit), both sockets
// closed, the network library released, the record freed and gSession cleared. Nothing when
// there is no record.
void CloseNetworkSession();
// The same for any record (which it deletes).
void CloseSession(NetworkSession* session);

// Sleeps the given nanoseconds (nanosleep).
void SleepNanoseconds(long ns);
