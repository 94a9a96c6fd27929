// The nodes hanging off the session record: a queued packet, a local player's message queue
// and the player itself (a local player on every machine, and on the host also a row of the
// table of every member's players).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include "net/net_packet.h"
#include "platform/hawknl/nl.h"

// A queue node: one whole packet, with the connection it came over (set for the packets the
// network thread reads; the host's own sender checks rest on it). On the host, a text its
// routing hands to the host's own players also keeps the member connection that sent it.
struct NetQueueNode {
    NetPacket packet;
    NLsocket source = NL_INVALID;
    NLsocket sender = NL_INVALID;
};
using NetQueue = std::list<NetQueueNode>;

// A local player's messages, oldest first. When it is full, the sender with the most packets in
// it gives up its oldest one for the new packet, so one member flooding a player cannot push
// out what the others send it. A sender is the member connection a text came from where that
// is known (the host's own players), so registering more players buys a connection no bigger
// share; elsewhere, where every text comes over the connection to the host, it is the sender
// id the text carries.
class MessageQueue {
public:
    bool empty() const { return packets_.empty(); }
    std::size_t size() const { return packets_.size(); }
    const NetQueueNode& front() const { return packets_.front(); }
    const NetQueueNode& back() const { return packets_.back(); }
    void pop_front();
    // Appends a text packet (its B is the sender), keeping at most `cap` packets.
    void Append(const NetQueueNode& node, std::size_t cap);

private:
    // The share a packet counts against: its sending connection, else its sender id.
    static int64_t ShareOf(const NetQueueNode& node);

    NetQueue packets_;
    std::unordered_map<int64_t, std::size_t> bySender_;
};

// What a local player's id says before the host assigned one (0 or more).
enum PlayerIdState : int32_t {
    kIdNew = -1,           // not registered yet
    kIdGivenUp = -2,       // the waiting command gave up: the thread drops the player
    kIdRegistering = -3,   // registration sent, the answer awaited
    kIdRefused = -4,       // the host answered without an id
};

struct NetPlayer {
    NLsocket socket = NL_INVALID;
    // A PlayerIdState, or the id the host assigned.
    int32_t id = kIdNew;
    uint8_t nameEmpty = 0;
    uint8_t hostFlag = 0;
    char name[kPlayerNameSize] = {};
    MessageQueue messages;
    // Serial of this player's register packet once sent (0 before), so that the host's answer
    // is matched to it even when a player who gave up waiting is gone meanwhile.
    uint64_t registration = 0;
};
