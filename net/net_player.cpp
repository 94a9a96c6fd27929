// A local player's message queue with its count of packets per sender.
#include "net/net_player.h"

void MessageQueue::pop_front() {
    const auto sender = bySender_.find(packets_.front().packet.B());
    if (--sender->second == 0) bySender_.erase(sender);
    packets_.pop_front();
}

void MessageQueue::Append(const NetQueueNode& node, std::size_t cap) {
    const int32_t from = node.packet.B();
    if (!packets_.empty() && packets_.size() >= cap) {
        // The new packet's own sender gives way first when it ties for the most.
        const auto own = bySender_.find(from);
        int32_t loudest = from;
        std::size_t most = own == bySender_.end() ? 0 : own->second;
        for (const auto& sender : bySender_) {
            if (sender.second > most) {
                loudest = sender.first;
                most = sender.second;
            }
        }
        for (auto it = packets_.begin(); it != packets_.end(); ++it) {
            if (it->packet.B() != loudest) continue;
            packets_.erase(it);
            const auto count = bySender_.find(loudest);
            if (--count->second == 0) bySender_.erase(count);
            break;
        }
    }
    packets_.push_back(node);
    ++bySender_[from];
}
