// Node: one search node of the grid path finder, a cell with its costs and the link to the
// cell it was reached from. Nodes live in a NodeFactory pool and are pointed at, never owned,
// by the open list and the closed set.
#pragma once

#include <cstdint>

struct Node {
    Node* parent = nullptr;   // null for the start
    int32_t x = 0;
    int32_t y = 0;
    float f = 0;              // ordering value: g blended with the distance estimate
    float g = 0;              // summed step cost from the start
    Node* hashLink = nullptr; // next node in the same closed-set bucket
    uint8_t closed = 0;       // 1 while the node is in the closed set, 0 on the open list
};
