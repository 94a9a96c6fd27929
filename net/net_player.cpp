// A local player's message queue with its bytes per sender.
#include "net/net_player.h"

#include <cstring>
#include <iterator>
#include <utility>

int64_t MessageQueue::ShareOf(const NetQueueNode& node) {
    // A known connection gets bit 32 set above the socket value, so socket 7 keys as 0x100000007
    // and never collides with sender id 7, which keys as 7.
    if (node.sender != NL_INVALID) return (int64_t{1} << 32) | static_cast<int64_t>(static_cast<uint32_t>(node.sender));
    return static_cast<int64_t>(static_cast<uint32_t>(node.packet.B()));
}

// Takes the oldest text of `share` out of the queue.
QueuedText MessageQueue::Unlink(int64_t share) {
    // The share must exist and hold a text; each caller passes the share of a queued text.
    const auto found = shares_.find(share);
    const Texts::iterator text = found->second.texts.front();
    const std::size_t charge = Charge(text->text.size());
    found->second.texts.pop_front();
    found->second.bytes -= charge;
    // An emptied share is removed, so the scan in DropFromLoudest only sees senders that still
    // hold texts.
    if (found->second.texts.empty()) shares_.erase(found);
    bytes_ -= charge;
    // The text is moved out before erase destroys its list node.
    QueuedText taken = std::move(*text);
    texts_.erase(text);
    return taken;
}

void MessageQueue::DropFromLoudest(int64_t favoured) {
    // `favoured` gives way first when it ties for the most.
    const auto own = shares_.find(favoured);
    int64_t loudest = favoured;
    // Only a strictly larger share replaces `favoured`, so at 200 bytes each, `favoured` loses its
    // text. Without a share of its own it starts at 0 and any sender holding texts wins.
    std::size_t most = own == shares_.end() ? 0 : own->second.bytes;
    for (const auto& share : shares_) {
        if (share.second.bytes > most) {
            loudest = share.first;
            most = share.second.bytes;
        }
    }
    Unlink(loudest);
}

void MessageQueue::DropFromLoudest() { DropFromLoudest(texts_.back().share); }

QueuedText MessageQueue::TakeFront() { return Unlink(texts_.front().share); }

std::size_t MessageQueue::Append(const NetQueueNode& node, std::size_t capBytes) {
    const int64_t from = ShareOf(node);
    const int32_t length = node.packet.Length();
    const auto* payload = reinterpret_cast<const char*>(node.packet.Payload());
    // The text stops at the first 0 byte within n, so a 10-byte text is charged 106.
    const std::size_t taken = length > 0 ? strnlen(payload, static_cast<std::size_t>(length)) : 0;
    const std::size_t charge = Charge(taken);
    std::size_t dropped = 0;
    // Dropping stops once the queue is empty, so a single text above the cap is still kept on its
    // own.
    while (!texts_.empty() && bytes_ + charge > capBytes) {
        DropFromLoudest(from);
        ++dropped;
    }
    texts_.push_back(QueuedText{node.packet.B(), from, std::string(payload, taken)});
    Share& share = shares_[from];
    // The new node is the last one, and list iterators stay valid while other texts are erased.
    share.texts.push_back(std::prev(texts_.end()));
    share.bytes += charge;
    bytes_ += charge;
    return dropped;
}
