// The member's half of the network thread, on every machine of a session: registers new local
// players with the host, reads the host's packets and hands them to the main thread (messages
// to local players' queues, ids to the players waiting for them, replies to a waiting request),
// and hands back ids whose players gave up waiting.
#pragma once

#include <cstdint>
#include <vector>

#include "net/network_session.h"

class MemberRouting {
public:
    explicit MemberRouting(NetworkSession& session);
    ~MemberRouting();
    MemberRouting(const MemberRouting&) = delete;
    MemberRouting& operator=(const MemberRouting&) = delete;

    // Players given up on leave the list; new players' registrations go to the host.
    void RegisterLocalPlayers();
    // What the host's connection has for us, up to a pass's share, handed over in batches.
    // False when the connection to the host has ended: the session with it.
    bool ReadFromHost();
    // Leave packets for ids whose players were gone when the id came.
    void SendUnwantedLeaves();

private:
    bool HostHasMore(bool beforeFirstRead);
    void HandOver();
    void DeliverMessages();
    void TakeHostAnswers();

    NetworkSession& s_;
    NLint peerGroup_ = NL_INVALID;  // the host's connection alone, to see whether more waits
    NetPacket work_;
    std::vector<int32_t> unwantedIds_;
};
