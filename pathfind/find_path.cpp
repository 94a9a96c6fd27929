// The path command over AStarPlanner.
#include "pathfind/find_path.h"

#include <cmath>

#include "pathfind/astar_planner.h"
#include "platform/host/integer_convert.h"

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
