// AStarPlanner: the best-first grid search over the cost grid a Planner set up. Nodes are
// ordered by f = g + w (h - g), h the Manhattan distance to the goal; among equal f the node
// that entered the open list first is expanded first.
#pragma once

#include <cstdint>

#include "pathfind/planner.h"

class AStarPlanner : public Planner {
public:
    AStarPlanner() = default;
    ~AStarPlanner() override = default;

    // Path null, state 0, and the start node alone on the open list.
    void Reset() override;
    // Searches until the goal is expanded or the open list runs empty; always 1. Afterwards
    // Path() is the goal node or null.
    int Search() override;

private:
    // Inserts in front of every node with an equal or smaller f (the tail holds the smallest).
    void InsertSorted(Node* node);
    // Logical index of a node known to be on the open list.
    uint32_t OpenIndexOf(const Node* node) const;
    void CloseNode(Node* node);
};
