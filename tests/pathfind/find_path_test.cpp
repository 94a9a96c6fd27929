// The path command: hand-worked routes, refusals, and the cheapest-route property against a
// Dijkstra search on seeded random grids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "pathfind/astar_planner.h"
#include "pathfind/find_path.h"

namespace {

using Cell = std::pair<int, int>;
using Route = std::vector<Cell>;

// A width x height map; rows[y][x] is cell (x, y).
NumberArray MakeMap(const std::vector<std::vector<double>>& rows) {
    // Width comes from the first row and height from the row count, so rows must be non-empty and
    // all as long as the first; cell (x, y) is written through At(x, y), making d1 the width and
    // d2 the height.
    NumberArray map;
    map.Dimension(static_cast<double>(rows[0].size()), static_cast<double>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) map.At(static_cast<int>(x), static_cast<int>(y)) = rows[y][x];
    return map;
}

// FindPath's result holds one row per cell, with column 0 the x and column 1 the y; the doubles
// are truncated to int for comparison.
Route RouteOf(const NumberArray& result) {
    Route route;
    for (int i = 0; i < result.d1; ++i) route.emplace_back(static_cast<int>(result.At(i, 0)), static_cast<int>(result.At(i, 1)));
    return route;
}

// Cell costs as the planner makes them: 1 + value / largest value, in floats; -1 blocked.
std::vector<float> CostGrid(const NumberArray& map) {
    // maxValue starts at 0, so a map with no positive value blocks every cell and never divides.
    // For example, values {2, 4, 0} give a largest value of 4, so 2 costs 1.5, 4 costs 2.0 and 0
    // is blocked.
    const int cells = map.d1 * map.d2;
    float maxValue = 0;
    for (int i = 0; i < cells; ++i)
        if (static_cast<float>(map.data[i]) > maxValue) maxValue = static_cast<float>(map.data[i]);
    std::vector<float> costs(cells);
    for (int i = 0; i < cells; ++i) {
        const float v = static_cast<float>(map.data[i]);
        costs[i] = v <= 0 ? -1.0f : 1.0f + v / maxValue;
    }
    return costs;
}

// Summed cost of entering every cell after the first, added in route order as the search does.
float RouteCost(const Route& route, const std::vector<float>& costs, int width) {
    // The start cell is never charged. The floats are summed in route order so that, at weight 0,
    // the total can match DijkstraCost closely enough for EXPECT_FLOAT_EQ.
    float g = 0;
    for (size_t i = 1; i < route.size(); ++i) g += costs[route[i].second * width + route[i].first];
    return g;
}

// Cheapest cost from start to goal over four-neighbour steps; -1 when unreachable.
float DijkstraCost(const std::vector<float>& costs, int width, int height, Cell start, Cell goal) {
    // A best value of -1 means not reached yet; every passable cost is at least 1, so a reached
    // cell never holds a negative best.
    std::vector<float> best(costs.size(), -1.0f);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    const int startIndex = start.second * width + start.first;
    best[startIndex] = 0;
    queue.emplace(0.0f, startIndex);
    while (!queue.empty()) {
        const auto [g, index] = queue.top();
        queue.pop();
        // Stale entries left behind when a cell later got a cheaper cost are skipped here instead
        // of being removed from the queue.
        if (g > best[index]) continue;
        const int x = index % width;
        const int y = index / width;
        // The goal is tested when it is popped, not when it is pushed; with positive costs its
        // first pop carries its cheapest cost.
        if (x == goal.first && y == goal.second) return g;
        const int steps[4][2] = {{0, -1}, {1, 0}, {-1, 0}, {0, 1}};
        for (const auto& s : steps) {
            const int nx = x + s[0];
            const int ny = y + s[1];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const int n = ny * width + nx;
            // Only neighbours are tested for being blocked, never the start, so a route may leave
            // a blocked start. The "blocked start is left" case expects this.
            if (costs[n] < 0) continue;
            const float ng = g + costs[n];
            if (best[n] < 0 || ng < best[n]) {
                best[n] = ng;
                queue.emplace(ng, n);
            }
        }
    }
    // The queue emptied without the goal being popped, so the goal is walled off from the start.
    return -1.0f;
}

// Consecutive cells are four-neighbours and no cell after the start is blocked.
void ExpectWalkable(const Route& route, const std::vector<float>& costs, int width, Cell start, Cell goal) {
    // Because this is a void helper, a failed ASSERT here returns at once and skips the per-step
    // checks below. The start cell's own cost is not checked.
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.front(), start);
    EXPECT_EQ(route.back(), goal);
    for (size_t i = 1; i < route.size(); ++i) {
        // A Manhattan distance of exactly 1 rules out diagonal steps and repeated cells.
        EXPECT_EQ(std::abs(route[i].first - route[i - 1].first) + std::abs(route[i].second - route[i - 1].second), 1);
        EXPECT_GT(costs[route[i].second * width + route[i].first], 0);
    }
}

// Each case names a map, the weight passed to FindPath, and the full expected route from start to
// goal, both ends included.
struct RouteCase {
    const char* name;
    std::vector<std::vector<double>> rows;
    double weight;
    Cell start, goal;
    Route route;
};

}  // namespace

TEST(FindPath, HandWorkedRoutes) {
    // The detour map: the middle of row 1 costs 2 a cell, everything else 1.01.
    const std::vector<std::vector<double>> detour = {{1, 1, 1, 1, 1}, {1, 100, 100, 100, 1}};
    // With a largest value of 100, the cells cost 1.01 and 2. Going around enters six cells for 6
    // × 1.01 = 6.06, while going straight enters three at 2 and one at 1.01 for 7.01.
    const Route around = {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}};
    const Route straight = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    const Route corner = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    const std::vector<std::vector<double>> uniform3 = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};

    // The weight cases for 5, -2 and NaN expect the same routes as weights 1, 0 and 0, so
    // out-of-range weights must behave like the nearest bound and NaN like 0.
    const RouteCase cases[] = {
        {"line", {{1, 1, 1}}, 0.5, {0, 0}, {2, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {"neighbour", {{1, 1, 1}}, 0.5, {1, 0}, {2, 0}, {{1, 0}, {2, 0}}},
        // Equal f: (1, 0) enters the open list before (0, 1) and is expanded first, so it
        // reaches the goal first and keeps it.
        {"tie 2x2 w0", {{1, 1}, {1, 1}}, 0, {0, 0}, {1, 1}, {{0, 0}, {1, 0}, {1, 1}}},
        {"tie 2x2 w.5", {{1, 1}, {1, 1}}, 0.5, {0, 0}, {1, 1}, {{0, 0}, {1, 0}, {1, 1}}},
        {"tie 3x3 w0", uniform3, 0, {0, 0}, {2, 2}, corner},
        {"tie 3x3 w.5", uniform3, 0.5, {0, 0}, {2, 2}, corner},
        {"tie 3x3 w1", uniform3, 1, {0, 0}, {2, 2}, corner},
        {"tie 3x3 upward", uniform3, 0.5, {2, 2}, {0, 0}, {{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}},
        // Weight 0 takes the cheap detour; weight 1 follows the distance into the dear cells.
        {"cheapest", detour, 0, {0, 1}, {4, 1}, around},
        {"by distance", detour, 1, {0, 1}, {4, 1}, straight},
        {"weight 5 is 1", detour, 5, {0, 1}, {4, 1}, straight},
        {"weight -2 is 0", detour, -2, {0, 1}, {4, 1}, around},
        {"weight NaN is 0", detour, NAN, {0, 1}, {4, 1}, around},
        {"wall with a gap", {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}}, 0.5, {0, 0}, {2, 0},
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}}},
        {"blocked start is left", {{0, 1, 1}}, 0.5, {0, 0}, {2, 0}, {{0, 0}, {1, 0}, {2, 0}}},
    };
    // FindPath returns the number of route cells as a double and shapes the result as that many
    // rows by 2 columns.
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberArray map = MakeMap(c.rows);
        NumberArray result;
        const double cells = FindPath(map, result, c.weight, c.start.first, c.start.second, c.goal.first, c.goal.second);
        EXPECT_EQ(cells, static_cast<double>(c.route.size()));
        EXPECT_EQ(result.d1, static_cast<int32_t>(c.route.size()));
        EXPECT_EQ(result.d2, 2);
        EXPECT_EQ(RouteOf(result), c.route);
    }
}

// Each refusal must return 0 and leave a prefilled result untouched. The length 4 and the 7 at
// index 3 would show any resize or write.
TEST(FindPath, RefusedCallsLeaveTheResultAlone) {
    struct Case { const char* name; std::vector<std::vector<double>> rows; double sx, sy, gx, gy; };
    const Case cases[] = {
        {"start is goal", {{1, 1, 1}}, 1, 0, 1, 0},
        {"nothing positive", {{0, -1, 0}, {-5, 0, 0}}, 0, 0, 2, 1},
        {"start off the map", {{1, 1, 1}}, -1, 0, 2, 0},
        {"goal off the map", {{1, 1, 1}}, 0, 0, 3, 0},
        {"goal below the map", {{1, 1, 1}}, 0, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberArray map = MakeMap(c.rows);
        NumberArray result;
        result.Dimension(4);
        result.At(3) = 7;
        EXPECT_EQ(FindPath(map, result, 0.5, c.sx, c.sy, c.gx, c.gy), 0);
        EXPECT_EQ(result.d1, 4);
        EXPECT_EQ(result.At(3), 7);
    }
    // The flat map only has to return 0. Its result is not checked for being left alone.
    NumberArray flat;  // one dimension: no rows at all
    flat.Dimension(5);
    NumberArray result;
    EXPECT_EQ(FindPath(flat, result, 0.5, 0, 0, 3, 0), 0);
}

// Unlike a refusal, a search that runs and finds nothing empties the result entirely: its
// dimension count and d1 both drop to 0.
TEST(FindPath, NoRouteEmptiesTheResult) {
    struct Case { const char* name; std::vector<std::vector<double>> rows; Cell goal; };
    const Case cases[] = {
        {"goal blocked", {{1, 1, 0}}, {2, 0}},
        {"goal enclosed", {{1, 1, 0, 1}, {1, 0, 1, 0}, {1, 1, 0, 1}}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberArray map = MakeMap(c.rows);
        NumberArray result;
        result.Dimension(4, 2);
        EXPECT_EQ(FindPath(map, result, 0.5, 0, 0, c.goal.first, c.goal.second), 0);
        EXPECT_EQ(result.dimensions, 0);
        EXPECT_EQ(result.d1, 0);
    }
}

// Weight 7 is clamped to 1. The largest value is 4, so 2 costs 1.5, 4 costs 2.0 and 1 costs 1.25,
// while 0 and -3 are blocked. Before any search the planner reports cost -1 and length 0.
TEST(Planner, CostGridAndQueries) {
    const NumberArray map = MakeMap({{2, 4, 0}, {1, -3, 4}});
    AStarPlanner planner;
    PlannerConfig config;
    config.startX = 0;
    config.goalX = 2;
    config.goalY = 1;
    config.hashBits = 8;
    config.width = 3;
    config.height = 2;
    config.map = map.data;
    config.weight = 7;
    ASSERT_EQ(planner.Setup(config), 1);
    EXPECT_EQ(planner.Config().weight, 1.0f);
    EXPECT_EQ(planner.CellCost(0, 0), 1.5f);
    EXPECT_EQ(planner.CellCost(1, 0), 2.0f);
    EXPECT_EQ(planner.CellCost(0, 1), 1.25f);
    EXPECT_EQ(planner.CellCost(2, 0), kBlockedCell);
    EXPECT_EQ(planner.CellCost(1, 1), kBlockedCell);
    EXPECT_EQ(planner.PathCost(), -1.0);
    EXPECT_EQ(planner.PathLength(), 0);

    // Reset leaves one open node and state 0 before any search. Search then returns 1 and leaves
    // state 1 even though it found no path here.
    planner.Reset();
    EXPECT_EQ(planner.State(), 0);
    EXPECT_EQ(planner.OpenCount(), 1);
    EXPECT_EQ(planner.Search(), 1);
    EXPECT_EQ(planner.State(), 1);
    // (0,0) -> (1,0) -> ... (2,0) is blocked and (1,1) too: unreachable.
    EXPECT_EQ(planner.Path(), nullptr);
    EXPECT_GT(planner.ClosedCount(), 0);
    planner.Clear();
    EXPECT_EQ(planner.OpenCount(), 0);
    EXPECT_EQ(planner.ClosedCount(), 0);

    // The same planner is set up again with the goal moved next to the start. The path has two
    // cells, the start included, and its cost 2.0 is the price of entering (1, 0), whose value is
    // 4.
    config.weight = 0;
    config.goalX = 1;
    config.goalY = 0;
    ASSERT_EQ(planner.Setup(config), 1);  // a second set-up on the same planner
    planner.Reset();
    planner.Search();
    EXPECT_EQ(planner.PathLength(), 2);
    EXPECT_EQ(planner.PathCost(), 2.0);
}

// Every positive value is 1 and the largest is 1, so entering (1, 1) costs 2. Without diagonals
// the goal cannot be reached, giving -1 and 0. With diagonalCost 1 the step costs 2 × 1.4142137,
// and with 0 it costs the cell's plain 2.0.
TEST(Planner, DiagonalStepsHaveNoCornerTest) {
    // Walls on both straight ways from (0,0) to (1,1); a diagonal step passes between them.
    const NumberArray map = MakeMap({{1, 0}, {0, 1}});
    struct Case { uint8_t diagonalMoves, diagonalCost; int32_t length; double cost; };
    const Case cases[] = {{0, 1, 0, -1.0}, {1, 1, 2, 2.0f * 1.4142137f}, {1, 0, 2, 2.0}};
    for (const Case& c : cases) {
        AStarPlanner planner;
        PlannerConfig config;
        config.goalX = 1;
        config.goalY = 1;
        config.diagonalMoves = c.diagonalMoves;
        config.diagonalCost = c.diagonalCost;
        config.hashBits = 8;
        config.width = 2;
        config.height = 2;
        config.map = map.data;
        config.weight = 0.5f;
        ASSERT_EQ(planner.Setup(config), 1);
        planner.Reset();
        planner.Search();
        EXPECT_EQ(planner.PathLength(), c.length) << int(c.diagonalMoves);
        EXPECT_FLOAT_EQ(static_cast<float>(planner.PathCost()), static_cast<float>(c.cost)) << int(c.diagonalMoves);
    }
}

// The fixed seed repeats the same 60 grids on every run. Sides range from 5 to 40 cells, about
// three cells in ten are blocked, and the rest hold values from 1 to 9.
TEST(FindPath, WeightZeroFindsTheDijkstraCostOnRandomGrids) {
    std::mt19937 random(20261214);
    for (int trial = 0; trial < 60; ++trial) {
        const int width = 5 + static_cast<int>(random() % 36);
        const int height = 5 + static_cast<int>(random() % 36);
        std::vector<std::vector<double>> rows(height, std::vector<double>(width));
        for (auto& row : rows)
            for (double& v : row) v = random() % 10 < 3 ? 0.0 : 1.0 + random() % 9;
        const NumberArray map = MakeMap(rows);
        const std::vector<float> costs = CostGrid(map);
        const Cell start{static_cast<int>(random() % width), static_cast<int>(random() % height)};
        const Cell goal{static_cast<int>(random() % width), static_cast<int>(random() % height)};
        // A trial whose start equals its goal is skipped, because FindPath refuses that call
        // without searching.
        if (start == goal) continue;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << width << "x" << height);

        const float cheapest = DijkstraCost(costs, width, height, start, goal);
        for (double weight : {0.0, 0.5, 0.8, 1.0}) {
            NumberArray result;
            const double cells = FindPath(map, result, weight, start.first, start.second, goal.first, goal.second);
            // When Dijkstra finds no route, every weight must return 0.
            if (cheapest < 0) {
                EXPECT_EQ(cells, 0) << weight;
                continue;
            }
            const Route route = RouteOf(result);
            ASSERT_EQ(cells, static_cast<double>(route.size())) << weight;
            ExpectWalkable(route, costs, width, start, goal);
            const float cost = RouteCost(route, costs, width);
            // Weight 0 must give the cheapest cost itself. A larger weight may give a dearer route
            // but never a cheaper one, with a relative slack of 1e-5 for float rounding.
            if (weight == 0.0) {
                EXPECT_FLOAT_EQ(cost, cheapest);
            } else {
                EXPECT_GE(cost, cheapest * (1 - 1e-5f)) << weight;
            }
        }
    }
}

// A NaN map value is not positive, so its cell is blocked; a value beyond the float range counts
// as the largest float. Every cost stays a number, so the open list keeps its order.
TEST(Planner, MapValuesOutsideTheFloatRange) {
    // 1e39 and INFINITY both become the largest float, so 1 and 2 cost 1.0f, both huge values cost
    // 2.0, and NaN and -INFINITY are blocked. The only way to (1, 1) runs through (0, 1), for 2 +
    // 1 = 3 over three cells.
    const NumberArray map = MakeMap({{1, NAN, 1e39}, {INFINITY, 2, -INFINITY}});
    AStarPlanner planner;
    PlannerConfig config;
    config.goalX = 1;
    config.goalY = 1;
    config.hashBits = 8;
    config.width = 3;
    config.height = 2;
    config.map = map.data;
    // A NaN weight is taken as 0.
    config.weight = NAN;
    ASSERT_EQ(planner.Setup(config), 1);
    EXPECT_EQ(planner.Config().weight, 0.0f);
    EXPECT_EQ(planner.CellCost(0, 0), 1.0f);
    EXPECT_EQ(planner.CellCost(1, 0), kBlockedCell);
    EXPECT_EQ(planner.CellCost(2, 0), 2.0f);
    EXPECT_EQ(planner.CellCost(0, 1), 2.0f);
    EXPECT_EQ(planner.CellCost(1, 1), 1.0f);
    EXPECT_EQ(planner.CellCost(2, 1), kBlockedCell);
    planner.Reset();
    planner.Search();
    EXPECT_EQ(planner.PathLength(), 3);  // down through the dear cell, then right
    EXPECT_EQ(planner.PathCost(), 3.0);
}
