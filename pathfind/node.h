// Node: one search node of the grid path finder, a cell with its costs and the link to the
// cell it was reached from. Nodes live in a NodeFactory pool and are pointed at, never owned,
// by the open list and the closed set.
#pragma once

#include <cstdint>

// Node::openSlot of a node that is not on the open list.
constexpr uint32_t kNotOnOpenList = UINT32_MAX;

struct Node {
    Node* parent = nullptr;   // null for the start
    int32_t x = 0;
    int32_t y = 0;
    float f = 0;              // ordering value: g blended with the distance estimate
    float g = 0;              // summed step cost from the start
    Node* hashLink = nullptr; // next node in the same closed-set bucket
    Node** hashBack = nullptr; // the bucket slot or hash link that points at this node
    uint8_t closed = 0;       // 1 while the node is in the closed set
    uint32_t openSlot = kNotOnOpenList;  // place in the open list's heap
    uint64_t entry = 0;       // when the node last entered the open list: earlier goes first
};
