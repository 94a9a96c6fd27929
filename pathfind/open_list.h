// OpenList: the path finder's open list, a binary heap over search nodes ordered by f and then
// by the order in which they entered the list, so that among equal f the node that entered first
// is taken first; a node that leaves and enters again counts as entering anew. Every node knows
// its place in the heap, so a node can be taken out from the middle. Insertion, removal and
// taking the first node cost O(log n); the storage is allocated once by Resize.
#pragma once

#include <cstdint>
#include <memory>

#include "pathfind/node.h"

class OpenList {
public:
    OpenList() = default;
    OpenList(const OpenList&) = delete;
    OpenList& operator=(const OpenList&) = delete;

    // Frees the storage and allocates room for `capacity` nodes; empties the list. False when
    // the storage cannot be obtained, leaving a list of capacity 0.
    bool Resize(uint32_t capacity);

    uint32_t Capacity() const { return capacity_; }
    uint32_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // Entry i in heap order (not the order of taking), i below the count.
    Node* At(uint32_t i) const { return items_[i]; }
    bool Contains(const Node* node) const { return node->openSlot < count_ && items_[node->openSlot] == node; }

    // Adds a node that is not on the list; false, the node left off, when the list is full.
    bool Push(Node* node);
    // Takes the node with the smallest f, the earliest entered among equal f; the list must not
    // be empty.
    Node* PopFirst();
    // Takes out a node that is on the list.
    void Remove(Node* node);
    void Clear();

private:
    // Node order; f is never NaN (the planner's costs and weight are finite).
    static bool Before(const Node* a, const Node* b) {
        return a->f < b->f || (a->f == b->f && a->entry < b->entry);
    }
    void Place(uint32_t slot, Node* node) {
        items_[slot] = node;
        node->openSlot = slot;
    }
    // Moves the node at slot up or down until the heap order holds again.
    void SiftUp(uint32_t slot);
    void SiftDown(uint32_t slot);

    std::unique_ptr<Node*[]> items_;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    uint64_t nextEntry_ = 0;
};
