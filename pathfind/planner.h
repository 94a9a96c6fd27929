// Planner: the grid path finder's base, everything but the search itself: set-up from a
// PlannerConfig (cost grid, node pool, open list, closed set), reset, clear and the path
// queries. AStarPlanner (astar_planner.h) supplies the search.
#pragma once

#include <cstdint>
#include <memory>

#include "pathfind/node.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"
#include "pathfind/open_list.h"

struct PlannerConfig {
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t goalX = 0;
    int32_t goalY = 0;
    uint8_t diagonalCost = 0;   // 1: a diagonal step costs 1.4142137 times the cell cost
    uint8_t diagonalMoves = 0;  // 1: the four diagonal neighbours are searched too
    int32_t nodePoolSize = 0;   // 0: width x height
    int32_t openCapacity = 0;   // 0: width x height
    int32_t hashBits = 0;       // closed-set buckets as a power of two
    float weight = 0;           // heuristic weight, clamped to 0..1
    int32_t width = 0;
    int32_t height = 0;
    const double* map = nullptr;  // width x height values, cell (x, y) at y x width + x
};

// Cost of a blocked cell in the cost grid.
constexpr float kBlockedCell = -1.0f;

class Planner {
public:
    Planner();
    virtual ~Planner();
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    // Prepares a search: checks start and goal, builds the cost grid (1 + value / max for
    // positive map values, blocked otherwise; a NaN value is blocked and a value beyond the
    // float range counts as the largest float, so every cost is a number from 1 to 2) and sizes
    // the containers. A NaN weight counts as 0. 1 ready, 0 refused
    // (start or goal off the grid, start equal to goal, no positive cell, or no memory).
    int Setup(const PlannerConfig& config);
    // Path null, state 0; the containers are left as they are.
    virtual void Reset();
    // Runs the search to its end; 1 when it ran.
    virtual int Search() = 0;
    // Gives every node on the open list and in the closed set back to the pool and empties both.
    virtual void Clear();
    // Clears, then frees the cost grid and forgets the configuration and the path.
    void ReleaseGrid();

    // The goal node's g, or -1 without a path.
    double PathCost() const;
    // Nodes on the path from the goal back to the start; 0 without a path.
    int32_t PathLength() const;
    int32_t OpenCount() const { return static_cast<int32_t>(open_.Count()); }
    int32_t ClosedCount() const { return closed_.Count(); }
    // The goal node after a successful search; its parent chain runs back to the start.
    const Node* Path() const { return path_; }
    uint8_t State() const { return state_; }
    const PlannerConfig& Config() const { return config_; }
    // Step cost of entering cell (x, y), kBlockedCell when blocked; the grid must exist.
    float CellCost(int32_t x, int32_t y) const { return costGrid_[CellIndex(x, y)]; }

protected:
    int32_t CellIndex(int32_t x, int32_t y) const { return y * config_.width + x; }

    uint8_t state_ = 1;
    NodeFactory pool_;
    PlannerConfig config_;
    std::unique_ptr<float[]> costGrid_;
    OpenList open_;
    NodeHashTable closed_;
    Node* path_ = nullptr;
    // The node each cell has on the open list or in the closed set, or null: a cell has at most
    // one node at a time, so the search finds it here instead of scanning the containers.
    std::unique_ptr<Node*[]> cellNodes_;
};
