// The session's background thread: registers local players with the host, reads the host's
// packets, hands messages, ids and replies to the main thread's queues, and on the host serves
// every member (accepts connections, keeps the table of all players, assigns ids, forwards
// messages, answers requests). Never blocks in a pass; between passes it waits for its sockets
// (something to read, a caller, room for unsent packets), its wake-up and the routing's next
// deadline, so an idle session costs no processor.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "net/network_session.h"

// Connections the host keeps at a time, its own among them (a place waits for it until it
// comes). When all are taken, a new caller takes the place of a connection without a
// registered player from the address holding the most of them: one that never sent a whole
// packet before one that did, the oldest first; when every one has a player, the caller is
// closed at once. A connection with a player is never closed to make room.
constexpr int kMaxHostConnections = 100;
// Connections one address (a machine, or every machine behind one NAT) may hold at a time, the
// host's own not counted: a caller past it takes the place of that address's oldest connection
// without a player that never spoke, or is closed at once when there is none.
constexpr int kMaxConnectionsPerAddress = kMaxHostConnections / 2;
// Callers the host accepts in one pass at most: fewer than the places, so a caller accepted in a
// pass is read before callers after it can take its place.
constexpr int kMaxAcceptsPerPass = 64;
// Players the host keeps registered over one connection; further registrations get no id.
constexpr int kMaxPlayersPerConnection = 64;
// Packets waiting in the reply queue; when it is full, its oldest packet makes room. (A local
// player's message queue is bounded by bytes, see kMaxQueuedMessageBytes.) ReceiveMessage gives
// "" for an empty text as for an empty queue, so a program reading until "" takes one text a
// call while a peer sends empty ones.
constexpr std::size_t kMaxQueuedReplies = 16;

// How long ending a session may take on each machine. The host goes on serving, forwarding what
// its own program sent (read to the end of its own connection) and what members send until
// each has gone quiet, lets what it wrote to each member drain, ends its sending side and reads
// each member until it closes; a member hands on what its program sent, ends its sending side
// and reads until the host closes. Also how long the host reads a member connection whose write
// failed to its end. What is left then is closed, with a reset where packets for the peer still
// wait; the texts that drops are counted (EndDrops).
constexpr std::chrono::milliseconds kSessionEndLimit{3000};
// How long a machine that has ended its sending waits for the other side's close once that side
// has taken everything (its kernel acknowledged it, the end too): a peer that sends on and
// never closes costs the end no more than this.
constexpr std::chrono::milliseconds kCloseGrace{250};
// How often, past that grace, a machine looks whether the other side has taken everything (no
// event tells).
constexpr std::chrono::milliseconds kTakenLookPeriod{10};

// How long a member must have sent next to nothing (fewer than kQuietReads packets) and have
// nothing waiting to be read before the host's end counts it as quiet: a member that stopped
// sending has its last texts forwarded though its thread or kernel hands them on a little late.
constexpr std::chrono::milliseconds kQuietTime{100};
constexpr std::size_t kQuietReads = 16;

// The texts a session's end dropped on this machine, by what dropped them; said in the device
// log, one line an end, when there are any.
struct EndDrops {
    // The host's: members' texts read once its sending to them had ended or at the end's limit,
    // texts still waiting to be forwarded at the limit, and texts forwarded to a member that had
    // not taken them when the limit reset its connection.
    uint64_t readUnforwarded = 0;
    uint64_t stillWaiting = 0;
    uint64_t untakenByReset = 0;
    // Every machine's: texts for its players read once its end began, and its program's texts
    // the host had not taken when the connection was reset or broke.
    uint64_t forLocalPlayers = 0;
    uint64_t ownUntaken = 0;

    uint64_t Total() const { return readUnforwarded + stillWaiting + untakenByReset + forLocalPlayers + ownUntaken; }
};

// How a stop ends the session's thread: kDeliver first delivers what the program sent (see
// kSessionEndLimit); kAtOnce does not (a join that failed owes nothing).
enum class SessionStop { kDeliver, kAtOnce };

// The thread body; `session` is the NetworkSession. Returns null when it ends.
void* NetworkThreadMain(void* session);
// Sets running, clears the stop request and starts the thread (detached); running is cleared
// again when the thread cannot be created.
void StartNetworkThread(NetworkSession& session);
// Wakes the thread from its wait for a pass: for whoever gave it work (a player to register or
// drop, a stop, unsent packets on the connection to the host).
void WakeNetworkThread(const NetworkSession& session);
// The stop handshake: sets the stop request, wakes the thread, then waits (on the record's
// threadEnded, without spinning) until the thread has cleared running, at most about
// kSessionEndLimit. Returns at once when no thread runs.
void StopNetworkThread(NetworkSession& session, SessionStop how = SessionStop::kDeliver);
