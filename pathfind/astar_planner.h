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

    // Called with every node the search takes off the open list, before its neighbours are
    // visited; null (the default) for none. For tools that follow the order of expansion.
    using ExpansionObserver = void (*)(void* context, const Node& node);
    void ObserveExpansions(ExpansionObserver observer, void* context) {
        observer_ = observer;
        observerContext_ = context;
    }

private:
    void CloseNode(Node* node);

    ExpansionObserver observer_ = nullptr;
    void* observerContext_ = nullptr;
};
