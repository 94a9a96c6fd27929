// The member's half of the network thread, on every machine of a session: registers new local
// players with the host, reads the host's packets and hands them to the main thread (messages
// to local players' queues, ids to the players waiting for them, replies to a waiting request),
// and hands back ids whose players gave up waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "net/network_session.h"
#include "net/network_thread.h"

class MemberRouting {
public:
    using Clock = std::chrono::steady_clock;

    explicit MemberRouting(NetworkSession& session);
    ~MemberRouting();
    MemberRouting(const MemberRouting&) = delete;
    MemberRouting& operator=(const MemberRouting&) = delete;

    // Players given up on leave the list; new players' registrations go to the host.
    void RegisterLocalPlayers();
    // What the host's connection has for us, up to a pass's share, handed over in batches (once
    // the session's end has begun, dropped and counted). False when the connection to the host
    // has ended: the session with it.
    bool ReadFromHost();
    // The program ended the session: from now on what comes for the local players, over the
    // connection or from the host's routing on this machine, is dropped and counted.
    void BeginEnd() { ending_ = true; }
    // The session's end: what waits unsent on the connection to the host goes on, then its
    // sending side is ended. True once it is (or the connection is gone); call again until then.
    bool EndSending(Clock::time_point now);
    // The session's end on a member, pass after pass: its sending ended as above, what the host
    // still sends is read and dropped until the host closes (or has taken everything and kept
    // its end open kCloseGrace). True once it is over; `by` receives when to look again.
    bool FinishWithHost(Clock::time_point now, Clock::time_point* by);
    // Leave packets for ids whose players were gone when the id came.
    void SendUnwantedLeaves();
    // The session's end is over: adds the texts it dropped here to `drops`: those read for
    // local players, and those of this machine's program the host has not taken, whose
    // connection is then reset at once, so that none of them arrives after being counted lost.
    void CountEndDrops(EndDrops* drops);
    // The poll group of the host's connection alone.
    NLint group() const { return peerGroup_; }
    // When the next pass must come at the latest (the device log is owed a count of dropped
    // texts); the clock's end when nothing waits for time.
    Clock::time_point NextPassBy() const;

    // On the host: a packet its routing has for this machine's players, taken as if it had come
    // over the connection to the host, without that connection; `sender` is the member
    // connection it came from (the share it counts against in a full message queue). Handed
    // over in batches, in the order given; FlushFromHost hands over the rest. Once the session's
    // end has begun, dropped and counted.
    void TakeFromHost(const NetPacket& packet, NLsocket sender);
    // The ids of the local players with a name (those texts are delivered to).
    std::vector<int32_t> NamedIds();
    void FlushFromHost();

private:
    bool HostHasMore(bool beforeFirstRead);
    void HandOver(NetQueue& packets);
    void DeliverMessages(NetQueue& packets);
    void TakeHostAnswers(NetQueue& packets);
    void KeepMachineBound();
    void ReportDrops(bool last);
    Clock::time_point NextDropReport() const;

    NetworkSession& s_;
    NLint peerGroup_ = NL_INVALID;  // the host's connection alone, to see whether more waits
    NetPacket work_;
    NetQueue fromHost_;  // what the host's own routing gave, not yet handed over
    std::vector<int32_t> unwantedIds_;
    // Texts dropped from full message queues: not yet said in the device log, and said.
    uint64_t unreportedDrops_ = 0;
    uint64_t reportedDrops_ = 0;
    Clock::time_point lastDropReport_;
    // The session's end: when the sending side was ended (the clock's end: not yet), and whether
    // the host has closed.
    Clock::time_point sendingEnded_ = Clock::time_point::max();
    bool hostClosed_ = false;
    bool ending_ = false;
    uint64_t textsReadAtEnd_ = 0;  // texts for local players read and dropped at the end
};
