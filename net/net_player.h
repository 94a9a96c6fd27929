// The nodes hanging off the session record: a queued packet, a local player's message queue
// and the player itself (a local player on every machine, and on the host also a row of the
// table of every member's players).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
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

// A text waiting for a local player: who sent it (the packet's B) and the bytes ReceiveMessage
// gives (the payload up to its first 0 byte). Only these bytes are held, not the whole record.
struct QueuedText {
    int32_t sender = 0;
    int64_t share = 0;  // what it counts against when the queue is full (see MessageQueue)
    std::string text;
};

// Bytes one local player's message queue may hold, each text counted with its bookkeeping
// (MessageQueue::Charge): 2,808 texts of 1,024 bytes, 32,768 empty ones; several seconds of a
// busy session (8 players sending 60 full-size texts a second for 5 s are 2,400).
constexpr std::size_t kMaxQueuedMessageBytes = std::size_t{3} << 20;
// Bytes all local players' message queues of one machine may hold together: four full queues.
// Past it, the fullest queue gives way as a full queue does, so texts for a machine with many
// players (a host's own among them) cannot take its memory.
constexpr std::size_t kMaxQueuedMessageBytesPerMachine = 4 * kMaxQueuedMessageBytes;

// A local player's messages, oldest first, bounded by bytes. When a text does not fit, the
// sender holding the most bytes in it gives up its oldest texts until it does, so one member
// flooding a player cannot push out what the others send it. A sender is the member connection
// a text came from where that is known (the host's own players), so registering more players
// buys a connection no bigger share; elsewhere, where every text comes over the connection to
// the host, it is the sender id the text carries.
class MessageQueue {
public:
    // The bytes a text of `length` bytes counts for: its bytes and the list node, index entry
    // and string that hold it.
    static constexpr std::size_t Charge(std::size_t length) { return kTextOverhead + length; }

    bool empty() const { return texts_.empty(); }
    std::size_t size() const { return texts_.size(); }
    std::size_t bytes() const { return bytes_; }
    const QueuedText& front() const { return texts_.front(); }
    const QueuedText& back() const { return texts_.back(); }
    // Takes the oldest text out.
    QueuedText TakeFront();
    // Appends a text packet (its B is the sender), keeping at most `capBytes`; the number of
    // texts dropped to make room.
    std::size_t Append(const NetQueueNode& node, std::size_t capBytes = kMaxQueuedMessageBytes);
    // Drops the oldest text of the sender holding the most bytes (the newest text's sender on a
    // tie). Not on an empty queue.
    void DropFromLoudest();

private:
    static constexpr std::size_t kTextOverhead = 96;
    using Texts = std::list<QueuedText>;
    struct Share {
        std::size_t bytes = 0;
        std::deque<Texts::iterator> texts;  // its texts, oldest first
    };

    // The share a packet counts against: its sending connection, else its sender id.
    static int64_t ShareOf(const NetQueueNode& node);
    QueuedText Unlink(int64_t share);
    void DropFromLoudest(int64_t favoured);

    Texts texts_;
    std::unordered_map<int64_t, Share> shares_;
    std::size_t bytes_ = 0;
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
