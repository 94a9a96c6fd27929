// The host's half of the network thread: accepts members' connections, reads their packets,
// keeps the table of every player, assigns ids, forwards messages and answers requests.
// No peer can hold the host: every waiting caller is taken each pass (up to a bound), so a
// connect flood cannot keep a member in the listen queue; one address holds at most half the
// places; when the table is full, a newcomer takes the place of the oldest connection without a
// registered player, never of one with a player; a connection without a registered player is
// closed after a while on its own; and a connection that does not take what is sent to it is
// closed (its players leave) rather than lose a packet. The host's own connection is known only by its address and port,
// which only it can have, and is exempt from all of this.
// What is for the host's own players goes straight to its own member side instead of over its
// connection to itself, so no flood from members can make the host cut that connection and end
// its own session; their message queues are bounded as on every member.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/member_routing.h"
#include "net/network_session.h"
#include "net/network_thread.h"

class HostRouting {
public:
    // `own`: this machine's member side, which serves the host's own players.
    HostRouting(NetworkSession& session, MemberRouting& own);
    // Closes every member connection it accepted.
    ~HostRouting();
    HostRouting(const HostRouting&) = delete;
    HostRouting& operator=(const HostRouting&) = delete;

    // Accepts the callers waiting, at most kMaxAcceptsPerPass. False when the listening socket
    // failed and the session must end.
    bool AcceptWaiting();
    // Serves what members sent, each packet as soon as it is read: first the host's own
    // connection, its answers handed over at once, so its program's requests never wait behind
    // a flood; then the others in turn. Each connection's turn ends once its packets have caused
    // kCopiesPerTurn copies (a broadcast makes one per player and goes on in the sender's later
    // turns, its later packets waiting until it is done), and a pass ends its turns after
    // kCopiesPerPass, the next pass going on where it stopped. What the host's own players get
    // is handed over before it returns.
    void ServeMembers();
    // Closes connections that have had no registered player for too long.
    void CloseIdleConnections();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        uint64_t serial;                    // accept order
        Clock::time_point playerlessSince;  // accept, or the last player's leave
        NLuint address;                     // the caller's address (network order)
        bool own;                           // the host's own connection to itself
    };
    // A broadcast not yet forwarded to every named player: the rows from `nextId` on are left.
    struct FanOut {
        NetPacket packet;
        int32_t nextId;
    };

    void Admit(NLsocket socket);
    bool MakeRoom(NLuint newcomer, bool own);
    void ServeInTurn(NLint ready);
    void ServeTurn(NLsocket socket, long share);
    bool ContinueFanOut(NLsocket source, long limit);
    void Route();
    void Drop(NLsocket socket);
    void Send(NLsocket socket, NLsocket from);
    void DropFailed();
    void RoutePacket(const NetPacket& packet, NLsocket source);
    void RouteText(const NetPacket& packet, NLsocket source);
    void Register(const NetPacket& packet, NLsocket source);
    void Leave(const NetPacket& packet, NLsocket source);
    void AnswerRequest(const NetPacket& request, NLsocket source);

    NetworkSession& s_;
    HostPlayerTable& players_;
    MemberRouting& ownSide_;
    NLint group_ = NL_INVALID;
    // Whether the host's own connection is still to come; only the first connection whose far
    // end is the session's own address is it.
    bool ownAwaited_ = true;
    // The host's own connection once accepted: what is for it goes to `ownSide_`.
    NLsocket ownDirect_ = NL_INVALID;
    uint64_t nextSerial_ = 0;
    // The accept serial to go on from when the last pass stopped at its bound (0: from the start).
    uint64_t resumeSerial_ = 0;
    long copies_ = 0;  // packets written or handed over so far
    long fanOutLimit_ = 0;  // copies the broadcast being routed may make now
    std::unordered_map<NLsocket, FanOut> fanOuts_;
    std::unordered_map<NLsocket, Connection> connections_;
    std::vector<NLsocket> failed_;  // connections a write found closed, dropped after the packet
    NLsocket ready_[kMaxHostConnections];
    NetPacket read_;
    NetPacket work_;
};
