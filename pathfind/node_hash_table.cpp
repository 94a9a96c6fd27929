// NodeHashTable: bucket arithmetic, chains and cursors.
#include "pathfind/node_hash_table.h"

#include <algorithm>

// Starts with bits 0, one bucket set to null, so BucketOf returns 0 and Find and Insert work
// before any SetSize.
NodeHashTable::NodeHashTable() : buckets_(new Node*[1]()) {}

// Only the bucket heads are copied, so each chain's first node keeps its back link into the other
// table's bucket array; Remove on such a node rewrites that array, not this one.
NodeHashTable::NodeHashTable(const NodeHashTable& other)
    : buckets_(new Node*[other.BucketCount()]), bits_(other.bits_) {
    std::copy(other.buckets_.get(), other.buckets_.get() + BucketCount(), buckets_.get());
}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
    if (this != &other) {
        std::unique_ptr<Node*[]> copy(new Node*[other.BucketCount()]);
        std::copy(other.buckets_.get(), other.buckets_.get() + other.BucketCount(), copy.get());
        buckets_ = std::move(copy);
        bits_ = other.bits_;
    }
    return *this;
}

int32_t NodeHashTable::SetSize(int32_t bits) {
    if (bits > 24) bits = 24;
    if (bits < 0) bits = 0;
    // Clamps to 0..24, then clears the low bit so x and y get equal halves: 7 becomes 6, giving 64
    // buckets keyed by 3 bits of each coordinate.
    bits &= ~1;
    buckets_.reset(new Node*[uint32_t{1} << bits]());
    bits_ = bits;
    return bits_;
}

// The low half-bits of x form the low part of the index and those of y the high part; with bits 4,
// cell (5, 6) gives (5&3) | (6&3)<<2 = 1 | 8 = 9. A negative coordinate simply contributes its low
// bits.
uint32_t NodeHashTable::BucketOf(int32_t x, int32_t y) const {
    const int32_t half = bits_ / 2;
    const uint32_t mask = (uint32_t{1} << half) - 1;
    return (static_cast<uint32_t>(x) & mask) | ((static_cast<uint32_t>(y) & mask) << half);
}

// The old head's back link moves from the bucket slot to the new node's hashLink, so every node's
// back link stays the address of the pointer that points at it.
void NodeHashTable::LinkInFront(Node*& head, Node* node) {
    node->hashLink = head;
    node->hashBack = &head;
    if (head != nullptr) head->hashBack = &node->hashLink;
    head = node;
}

// The link may be a bucket slot or a predecessor's hashLink, as both are Node* slots; the
// follower's back link is repointed to that same slot.
void NodeHashTable::UnlinkAt(Node** link, Node* node) {
    *link = node->hashLink;
    if (node->hashLink != nullptr) node->hashLink->hashBack = link;
    node->hashLink = nullptr;
    node->hashBack = nullptr;
}

void NodeHashTable::Remove(Node* node) { UnlinkAt(node->hashBack, node); }

// A duplicate is found by pointer identity along the chain, so a different node of the same cell
// is still accepted.
bool NodeHashTable::Insert(Node* node) {
    if (node == nullptr) return false;
    Node*& head = buckets_[BucketOf(node->x, node->y)];
    for (Node* n = head; n != nullptr; n = n->hashLink) {
        if (n == node) return false;
    }
    LinkInFront(head, node);
    return true;
}

// On a hit, cursor.link is the slot pointing at the node, ready for Unlink; on a miss, node and
// link are both null.
Node* NodeHashTable::Find(int32_t x, int32_t y, Cursor& cursor) const {
    cursor.table = this;
    cursor.bucket = BucketOf(x, y);
    cursor.link = &buckets_[cursor.bucket];
    for (Node* n = *cursor.link; n != nullptr; n = n->hashLink) {
        if (n->x == x && n->y == y) {
            cursor.node = n;
            return n;
        }
        cursor.link = &n->hashLink;
    }
    cursor.node = nullptr;
    cursor.link = nullptr;
    return nullptr;
}

Node* NodeHashTable::Unlink(Cursor& cursor) const {
    Node* node = cursor.node;
    if (node == nullptr || cursor.link == nullptr) return nullptr;
    UnlinkAt(cursor.link, node);
    cursor.node = nullptr;
    return node;
}

// Walks every bucket, so the cost grows with the bucket count as well as the nodes.
int32_t NodeHashTable::Count() const {
    int32_t count = 0;
    for (uint32_t b = 0; b < BucketCount(); ++b) {
        for (Node* n = buckets_[b]; n != nullptr; n = n->hashLink) ++count;
    }
    return count;
}

// Order does not matter for the pool, which keeps only a counter: it goes down one per chained
// node.
void NodeHashTable::Clear(NodeFactory& pool) {
    for (uint32_t b = 0; b < BucketCount(); ++b) {
        for (Node* n = buckets_[b]; n != nullptr; n = n->hashLink) pool.GiveBack();
    }
    Clear();
}

void NodeHashTable::Clear() { std::fill(buckets_.get(), buckets_.get() + BucketCount(), nullptr); }

// Past the last bucket, the cursor rests at BucketCount with null node and link, which ends
// iteration.
Node* NodeHashTable::FirstFrom(uint32_t bucket, Cursor& cursor) const {
    cursor.table = this;
    for (; bucket < BucketCount(); ++bucket) {
        if (buckets_[bucket] != nullptr) {
            cursor.bucket = bucket;
            cursor.link = &buckets_[bucket];
            cursor.node = buckets_[bucket];
            return cursor.node;
        }
    }
    cursor.bucket = BucketCount();
    cursor.link = nullptr;
    cursor.node = nullptr;
    return nullptr;
}

Node* NodeHashTable::Begin(Cursor& cursor) const { return FirstFrom(0, cursor); }

Node* NodeHashTable::Next(Cursor& cursor) const {
    if (cursor.node == nullptr) return nullptr;
    if (cursor.node->hashLink != nullptr) {
        cursor.link = &cursor.node->hashLink;
        cursor.node = cursor.node->hashLink;
        return cursor.node;
    }
    return FirstFrom(cursor.bucket + 1, cursor);
}

Node* NodeHashTable::TakeAndAdvance(Cursor& cursor) const {
    Node* taken = cursor.node;
    if (taken == nullptr) return nullptr;
    Node** takenLink = cursor.link;
    // The cursor moves before the unlink because UnlinkAt clears the taken node's hashLink; a
    // follower inherits the taken link, since after unlinking that slot points at it.
    if (taken->hashLink != nullptr) {
        // The follower moves into the taken node's place in the chain.
        cursor.node = taken->hashLink;
        cursor.link = takenLink;
    } else {
        // For the last node of a chain, the next non-empty bucket supplies the cursor; takenLink
        // lies in the old chain and stays valid.
        FirstFrom(cursor.bucket + 1, cursor);
    }
    UnlinkAt(takenLink, taken);
    return taken;
}
