// A local player's message queue with its count of packets per sender.
#include "net/net_player.h"

int64_t MessageQueue::ShareOf(const NetQueueNode& node) {
    if (node.sender != NL_INVALID) return (int64_t{1} << 32) | static_cast<int64_t>(static_cast<uint32_t>(node.sender));
    return static_cast<int64_t>(static_cast<uint32_t>(node.packet.B()));
}

void MessageQueue::pop_front() {
    const auto sender = bySender_.find(ShareOf(packets_.front()));
    if (--sender->second == 0) bySender_.erase(sender);
    packets_.pop_front();
}

void MessageQueue::Append(const NetQueueNode& node, std::size_t cap) {
    const int64_t from = ShareOf(node);
    if (!packets_.empty() && packets_.size() >= cap) {
        // The new packet's own sender gives way first when it ties for the most.
        const auto own = bySender_.find(from);
        int64_t loudest = from;
        std::size_t most = own == bySender_.end() ? 0 : own->second;
        for (const auto& sender : bySender_) {
            if (sender.second > most) {
                loudest = sender.first;
                most = sender.second;
            }
        }
        for (auto it = packets_.begin(); it != packets_.end(); ++it) {
            if (ShareOf(*it) != loudest) continue;
            packets_.erase(it);
            const auto count = bySender_.find(loudest);
            if (--count->second == 0) bySender_.erase(count);
            break;
        }
    }
    packets_.push_back(node);
    ++bySender_[from];
}
