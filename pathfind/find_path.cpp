// The path command over AStarPlanner, with a reachability fill in front of the search.
#include "pathfind/find_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "pathfind/astar_planner.h"
#include "pathfind/neighbour_steps.h"
#include "platform/host/integer_convert.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

int GoalReachable(const Planner& planner) {
    const PlannerConfig& config = planner.Config();
    const int32_t width = config.width;
    const int32_t height = config.height;
    const int32_t goalX = config.goalX;
    const int32_t goalY = config.goalY;
    if (planner.CellCost(goalX, goalY) == kBlockedCell) return 0;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Cells wait in buckets by their distance to the goal, the nearest taken first: on open
    // ground the fill runs almost straight to a reachable goal, as the search does at weight 1,
    // instead of filling everything around the start. Set-up caps the cells at 2^31 - 1, and
    // width + height - 1 is at most width x height, so every distance fits (the sum is taken
    // wide: width + height alone may not).
    const auto bucketCount = static_cast<int32_t>(int64_t{width} + height - 1);
    // calloc: a large block comes zeroed from the system, so only the pages the fill reaches
    // are touched.
    std::unique_ptr<uint8_t, FreeDeleter> marked(static_cast<uint8_t*>(std::calloc(cells, 1)));
    std::unique_ptr<int32_t[]> bucketHead(new (std::nothrow) int32_t[static_cast<size_t>(bucketCount)]);
    std::unique_ptr<int32_t[]> nextInBucket(new (std::nothrow) int32_t[cells]);
    if (marked == nullptr || bucketHead == nullptr || nextInBucket == nullptr) return -1;
    std::fill(bucketHead.get(), bucketHead.get() + bucketCount, -1);

    // Each cell is marked when it joins a bucket, so it joins once; a step changes the distance
    // by at most 2, so the search for the nearest bucket goes back by at most 2 a cell: linear.
    int32_t nearest = bucketCount;
    const auto join = [&](int32_t x, int32_t y) {
        const int32_t cell = y * width + x;
        const int32_t distance = std::abs(goalX - x) + std::abs(goalY - y);
        marked.get()[cell] = 1;
        nextInBucket[cell] = bucketHead[distance];
        bucketHead[distance] = cell;
        if (distance < nearest) nearest = distance;
    };
    // The start is left from even when blocked, as the search does.
    join(config.startX, config.startY);
    for (;;) {
        while (nearest < bucketCount && bucketHead[nearest] < 0) ++nearest;
        if (nearest == bucketCount) return 0;
        const int32_t cell = bucketHead[nearest];
        bucketHead[nearest] = nextInBucket[cell];
        const int32_t x = cell % width;
        const int32_t y = cell / width;
        for (const NeighbourStep& step : kNeighbourSteps) {
            if (step.diagonal && !config.diagonalMoves) continue;
            const int32_t nx = x + step.dx;
            const int32_t ny = y + step.dy;
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            if (marked.get()[ny * width + nx] != 0 || planner.CellCost(nx, ny) == kBlockedCell) continue;
            if (nx == goalX && ny == goalY) return 1;
            join(nx, ny);
        }
    }
}

double FindPath(const NumberArray& map, NumberArray& result, double weight, double startX, double startY,
                double goalX, double goalY) {
    AStarPlanner planner;
    PlannerConfig config;
    config.startX = ToInt32(startX);
    config.startY = ToInt32(startY);
    config.goalX = ToInt32(goalX);
    config.goalY = ToInt32(goalY);
    config.diagonalCost = 1;
    config.diagonalMoves = 0;
    config.nodePoolSize = 0;
    config.openCapacity = 0;
    config.hashBits = 8;
    config.width = map.d1;
    config.height = map.d2;
    config.map = map.data;
    if (weight >= 1) {
        config.weight = 1.0f;
    } else if (weight < 0 || std::isnan(weight)) {
        // A NaN weight would make every f NaN and the open list a stack.
        config.weight = 0.0f;
    } else {
        config.weight = static_cast<float>(weight);
    }

    if (!planner.Setup(config)) return 0;
    // Without a route the search would run its open list dry, and above weight 0.5 it reopens
    // cells over and over on the way (thousands of times a cell on large grids): the answer,
    // no route, is known at once. Without memory for the fill the search decides as before.
    if (GoalReachable(planner) == 0) {
        result.Dimension(0, 0, 0, 0);
        return 0;
    }
    planner.AStarPlanner::Reset();
    if (!planner.AStarPlanner::Search()) {
        planner.Clear();
        return 0;
    }

    const int32_t count = planner.PathLength();
    if (count == 0) {
        result.Dimension(0, 0, 0, 0);
        return 0;
    }
    result.Dimension(count, 2, 0, 0);
    int32_t row = count - 1;
    for (const Node* n = planner.Path(); n != nullptr; n = n->parent, --row) {
        result.At(row, 0) = n->x;
        result.At(row, 1) = n->y;
    }
    planner.Clear();
    return result.d1;
}
