// NodeFactory: the pool of search nodes, allocated once in one contiguous block and handed out
// strictly in order. Nodes come back only all together (the planner's clear gives back one per
// node it drops), so a counter is all the bookkeeping the pool needs.
#pragma once

#include <cstdint>
#include <memory>

#include "pathfind/node.h"

class NodeFactory {
public:
    NodeFactory() = default;
    virtual ~NodeFactory() = default;
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    // Replaces the pool with n fresh nodes and returns 1; n of 0 or less returns 0 and keeps
    // the old pool.
    int Init(int32_t n);

    // The next node, or null when the pool is used up.
    Node* Take() {
        if (nodes_ == nullptr || nextFree_ >= size_) return nullptr;
        return &nodes_[nextFree_++];
    }
    // One node back; never below the first.
    void GiveBack() {
        if (nextFree_ > 0) --nextFree_;
    }

    // Node i of the pool, i below the size: the handed-out ones are those below NextFree().
    Node* HandedOut(int32_t i) { return &nodes_[i]; }

    int32_t Size() const { return size_; }
    int32_t NextFree() const { return nextFree_; }

private:
    int32_t size_ = 0;
    std::unique_ptr<Node[]> nodes_;
    int32_t nextFree_ = 0;
};
