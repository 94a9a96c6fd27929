// The host's half of the network thread: accepts members' connections, reads their packets,
// keeps the table of every player, assigns ids, forwards messages and answers requests.
// Order: copies to a player leave in the order the host read their packets, whoever sent them.
// Texts that cannot be written at once wait in one line in read order; a text in it may go to a
// player only once every text read before it has passed that player, so broadcasts split across
// passes still never let a later packet (the host's own answer included) overtake them.
// No peer can hold the host: every waiting caller is taken each pass (up to a bound), so a
// connect flood cannot keep a member in the listen queue; one address holds at most half the
// places, a newcomer past that taking the place of its oldest silent connection without a
// player; when the table is full, a newcomer takes the place of a connection without a
// registered player from the address holding the most of them (one that never sent a whole
// packet first, the oldest first), never of one with a player; a connection without a
// registered player is closed after a while on its own; and a connection that does not take
// what is sent to it, or takes nothing of it for frozenMemberMs, is cut (its players leave)
// rather than lose a packet. A connection is read only while no text of its own waits in the line (the
// host's own while fewer than kMaxOwnWaiting do, so its requests go on), and
// one address has at most kFanOutsPerAddress broadcasts in it, so a flood from one address
// delays others' texts by a few of its broadcasts at most. A connection found ended, or whose
// write failed, is written no more and its players leave at once; it is read to its end (its
// sender's close or break) for at most kSessionEndLimit, what it sends meanwhile going on as its
// players' texts, and dropped once its texts are through: what a member sent before it went is
// delivered, whether or not writes to it still succeeded. One that sends on past the limit is
// reset. A member cut for taking nothing is read only until nothing more waits in it.
// The host's own connection is known only by its address and port, which only it can have, and
// is exempt from all of this but the order.
// At the session's end the host serves as above until its own connection is through and every
// member has gone quiet; only then does it end its sending and drop what members still send.
// Every text the end drops is counted (see EndDrops).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "net/member_routing.h"
#include "net/network_session.h"
#include "net/network_thread.h"

class HostRouting {
public:
    // `own`: this machine's member side, which serves the host's own players.
    HostRouting(NetworkSession& session, MemberRouting& own);
    // Closes every member connection it accepted (resetting those that were cut).
    ~HostRouting();
    HostRouting(const HostRouting&) = delete;
    HostRouting& operator=(const HostRouting&) = delete;

    // Accepts the callers waiting, at most kMaxAcceptsPerPass. False when the listening socket
    // failed and the session must end.
    bool AcceptWaiting();
    // Serves what members sent: first the host's own connection is read, so its program's
    // requests never wait behind a flood; then the waiting texts go on in read order (up to half
    // of kCopiesPerPass copies); then the other connections are read in turn from where the last
    // pass stopped. A turn ends once its packets caused kCopiesPerTurn copies or one of its
    // texts has to wait; the pass ends after kCopiesPerPass copies. Requests and
    // registrations are answered as read. What the host's own players get is handed over before
    // it returns.
    void ServeMembers();
    // Closes connections that have had no registered player for too long, and cuts members
    // that take nothing (see CutFrozenMembers).
    void CloseIdleConnections();
    // The session's end, pass after pass: serving goes on as in the session while the host's own
    // connection is read to its end (the thread ends its sending side), the waiting texts go on
    // and every member connection goes quiet (see kQuietTime) or, closing, is through. True once
    // all that is done; `by` receives when to look again.
    bool ForwardToEnd(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point* by);
    // Then, pass after pass, each member connection's sending side is ended once what waits for
    // it is out, and what the member still sends is read and dropped (counted) until it closes
    // (or has taken everything and kept it open kCloseGrace); then the connection is closed.
    // Closing connections are closed at once. True once none is left; `by` receives when to
    // look again.
    bool FinishMembers(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point* by);
    // At the end's limit: what is left is closed, with a reset where packets still wait, each
    // connection's texts that had already come read and dropped first; the texts this drops are
    // counted.
    void CutUnfinished();
    // The texts the end dropped here so far.
    const EndDrops& endDrops() const { return drops_; }
    // The poll group of the member connections.
    NLint group() const { return group_; }
    // When the next pass must come at the latest: at once while texts wait in the line or a
    // closing connection is to be dropped, else when the first closing connection reaches its
    // limit, the first connection without a player has had its time or the next look at the
    // members' intake is due; the clock's end when nothing waits for time.
    std::chrono::steady_clock::time_point NextPassBy() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        uint64_t serial;                    // accept order
        Clock::time_point playerlessSince;  // accept, or the last player's leave
        NLuint address;                     // the caller's address (network order)
        bool own;                           // the host's own connection to itself
        bool spoke = false;                 // a whole packet was read from it
        int waiting = 0;                    // texts of its own in the line
        bool closing = false;               // ended, or a write failed: drained, then dropped
        bool drained = false;               // closing, and nothing more is read from it
        Clock::time_point drainBy{};        // closing: read to its end until then at most
        std::vector<int32_t> formerIds{};   // closing: its players, whose texts it may still send
        bool cut = false;                   // closed for not taking: its end is reset
        bool untilQuiet = false;            // closing: read only until nothing more waits
        // The session's end: when its sending side was ended (the clock's end: not yet).
        Clock::time_point sendingEnded = Clock::time_point::max();
        bool full = false;                  // its last write found no room, since `fullSince`
        Clock::time_point fullSince{};
        // What its peer took, as last seen: the right edge of its window, the bytes acknowledged
        // when that edge last moved, and since when bytes wait beyond it (`stalled`).
        uint64_t edge = 0;
        uint64_t acknowledgedAtEdge = 0;
        bool stalled = false;
        Clock::time_point stalledSince{};
        // For the session's end: when its last kQuietReads packets were read (a ring, `nextRead`
        // the oldest), the pass of its last turn, whether that turn ended finding no packet to
        // take, and whether it has gone quiet.
        std::array<Clock::time_point, kQuietReads> reads{};
        std::size_t nextRead = 0;
        uint64_t turnPass = 0;
        bool dry = false;
        bool quiet = false;
    };
    // A text not yet forwarded to every addressee: a broadcast has the named rows from `nextId`
    // on left, a text to one player that player (`nextId`).
    struct Waiting {
        NetPacket packet;
        NLsocket source;
        NLuint address;
        int32_t nextId;
        bool broadcast;
        bool own;
    };

    void Admit(NLsocket socket);
    bool MakeRoom(NLuint newcomer, bool own);
    NLsocket PlaceFor(NLuint newcomer, bool* fits);
    bool SpeaksNow(NLsocket socket);
    void AdvanceLine(long budget);
    bool Advance(Waiting& text, int32_t below, long budget);
    int32_t LineFrontier(std::size_t count) const;
    void Finish(const Waiting& text);
    void ServeInTurn(NLint ready, long budget);
    bool ServeTurn(NLsocket socket, long share);
    bool MayRead(const Connection& c) const;
    bool SpeaksFor(NLsocket socket, int32_t id) const;
    bool ReadToEnd(NLsocket socket, int frames, std::size_t bytes);
    void CountWhatCame(NLsocket socket);
    bool GoneQuiet(NLsocket socket, Connection& c, Clock::time_point now, Clock::time_point* by) const;
    void Route();
    void Close(NLsocket socket, bool ended);
    void CutFrozenMembers(Clock::time_point now);
    void DropClosed();
    void Drop(NLsocket socket);
    bool Send(NLsocket socket, NLsocket from, bool mayWait = false);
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
    Clock::time_point nextIntakeCheck_{};
    // The accept serial the next pass's turns begin at.
    uint64_t resumeSerial_ = 0;
    long copies_ = 0;       // packets written or handed over so far
    long turnShare_ = 0;    // copies the text being routed may make now
    std::deque<Waiting> line_;  // texts not yet through, in read order
    std::unordered_map<NLuint, int> lineBroadcasts_;  // broadcasts in the line by address
    std::unordered_map<NLsocket, Connection> connections_;
    // Connections by address, all and those without a player; kept to spare an allocation for
    // every newcomer.
    std::unordered_map<NLuint, int> held_;
    std::unordered_map<NLuint, int> playerless_;
    // Set once the session's end has begun: what is dropped from then on is counted in `drops_`.
    bool ending_ = false;
    EndDrops drops_;
    std::vector<int32_t> ownIdsAtEnd_;  // the host's own named players when the end began
    NLsocket ready_[kMaxHostConnections];
    NLint readyCount_ = 0;  // the sockets of ready_ this pass's look found readable
    uint64_t pass_ = 0;     // passes served
    NetPacket read_;
    NetPacket work_;
};
