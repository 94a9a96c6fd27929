// A* search: neighbour order, costs and reopening.
#include "pathfind/astar_planner.h"

#include <cstdlib>

#include "pathfind/neighbour_steps.h"

namespace {

// A diagonal step: one float step above the float nearest to the square root of 2.
constexpr float kDiagonalFactor = 1.4142137f;

}  // namespace

void AStarPlanner::Reset() {
    Planner::Reset();
    Node* start = pool_.Take();
    if (start == nullptr) return;
    start->parent = nullptr;
    start->x = config_.startX;
    start->y = config_.startY;
    start->g = 0;
    start->f = 0;
    start->hashLink = nullptr;
    start->hashBack = nullptr;
    start->closed = 0;
    start->openSlot = kNotOnOpenList;
    if (open_.Push(start)) {
        cellNodes_[CellIndex(start->x, start->y)] = start;
    } else {
        pool_.GiveBack();
    }
}

void AStarPlanner::CloseNode(Node* node) {
    // A chain holds up to a 256th of the grid; the flag spares Insert's walk along it.
    if (node->closed) return;
    closed_.InsertNew(node);
    node->closed = 1;
}

int AStarPlanner::Search() {
    const int32_t goalX = config_.goalX;
    const int32_t goalY = config_.goalY;
    const int32_t width = config_.width;
    const int32_t height = config_.height;
    const float weight = config_.weight;
    const float diagonalFactor = config_.diagonalCost ? kDiagonalFactor : 1.0f;

    while (!open_.Empty()) {
        Node* current = open_.PopFirst();
        if (observer_ != nullptr) observer_(observerContext_, *current);
        if (current->x == goalX && current->y == goalY) {
            CloseNode(current);
            path_ = current;
            state_ = 1;
            return 1;
        }
        for (const NeighbourStep& step : kNeighbourSteps) {
            if (step.diagonal && !config_.diagonalMoves) continue;
            const int32_t nx = current->x + step.dx;
            const int32_t ny = current->y + step.dy;
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const int32_t cell = CellIndex(nx, ny);
            const float cost = costGrid_[cell];
            if (cost == kBlockedCell) continue;
            const float g = step.diagonal ? current->g + diagonalFactor * cost : current->g + cost;
            const float h = static_cast<float>(std::abs(goalX - nx) + std::abs(goalY - ny));
            const float f = g + weight * (h - g);

            Node* node = cellNodes_[cell];
            if (node != nullptr) {
                // Already reached: only a cheaper way moves it (back) onto the open list.
                if (!(g < node->g)) continue;
                if (node->closed) {
                    NodeHashTable::Remove(node);
                    node->closed = 0;
                } else if (open_.Contains(node)) {
                    open_.Remove(node);
                }
            } else {
                node = pool_.Take();
                if (node == nullptr) continue;  // a pool smaller than the grid ran dry
                node->x = nx;
                node->y = ny;
                node->hashLink = nullptr;
                node->hashBack = nullptr;
                node->closed = 0;
                node->openSlot = kNotOnOpenList;
                cellNodes_[cell] = node;
            }
            node->parent = current;
            node->g = g;
            node->f = f;
            open_.Push(node);
        }
        CloseNode(current);
    }
    state_ = 1;
    return 1;
}
