// The planner's routes and order of expansion against the search it replaced: the open list
// kept sorted by descending f in a flat list, a new node inserted by binary search in front of
// every node of equal or smaller f, the tail taken first, and a node found again by scanning.
// The path command, which decides reachability before it searches, against the same model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "pathfind/astar_planner.h"
#include "pathfind/find_path.h"

namespace {

using Cell = std::pair<int32_t, int32_t>;

struct SearchTrace {
    std::vector<Cell> expanded;  // in the order the nodes left the open list
    std::vector<Cell> route;     // goal back to start; empty without a route
    double cost = -1;
    int32_t openAtEnd = 0;
    int32_t closedAtEnd = 0;
};

// The earlier search, on the cost grid the planner built.
SearchTrace ModelSearch(const Planner& planner) {
    struct ModelNode {
        ModelNode* parent = nullptr;
        int32_t x = 0, y = 0;
        float f = 0, g = 0;
        bool closed = false;
    };
    const PlannerConfig& config = planner.Config();
    const int32_t width = config.width, height = config.height;
    const int32_t cells = width * height;
    const int32_t poolSize = config.nodePoolSize != 0 ? config.nodePoolSize : cells;
    const uint32_t capacity = static_cast<uint32_t>(config.openCapacity != 0 ? config.openCapacity : cells);
    std::vector<ModelNode> pool(static_cast<size_t>(poolSize));
    int32_t nextFree = 0;
    const auto take = [&]() -> ModelNode* { return nextFree < poolSize ? &pool[nextFree++] : nullptr; };
    std::vector<ModelNode*> cellNodes(static_cast<size_t>(cells), nullptr);
    std::vector<ModelNode*> open;  // descending f from the front; the back is taken first
    const auto insertSorted = [&](ModelNode* node) {
        if (open.size() == capacity) return;
        uint32_t lo = 0, hi = static_cast<uint32_t>(open.size());
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (node->f >= open[mid]->f) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        open.insert(open.begin() + lo, node);
    };
    const auto removeOpen = [&](ModelNode* node) {
        for (size_t i = open.size(); i-- > 0;) {
            if (open[i] == node) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    };

    SearchTrace trace;
    ModelNode* start = take();
    start->x = config.startX;
    start->y = config.startY;
    insertSorted(start);
    cellNodes[static_cast<size_t>(start->y * width + start->x)] = start;
    const float factor = config.diagonalCost ? 1.4142137f : 1.0f;
    const int32_t steps[8][3] = {{-1, -1, 1}, {0, -1, 0}, {1, -1, 1}, {1, 0, 0},
                                 {-1, 0, 0},  {-1, 1, 1}, {0, 1, 0},  {1, 1, 1}};
    ModelNode* found = nullptr;
    int32_t closedCount = 0;
    while (!open.empty() && found == nullptr) {
        ModelNode* current = open.back();
        open.pop_back();
        trace.expanded.emplace_back(current->x, current->y);
        if (current->x == config.goalX && current->y == config.goalY) {
            found = current;
        } else {
            for (const auto& step : steps) {
                if (step[2] && !config.diagonalMoves) continue;
                const int32_t nx = current->x + step[0], ny = current->y + step[1];
                if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
                const float cost = planner.CellCost(nx, ny);
                if (cost == kBlockedCell) continue;
                const float g = step[2] ? current->g + factor * cost : current->g + cost;
                const float h = static_cast<float>(std::abs(config.goalX - nx) + std::abs(config.goalY - ny));
                const float f = g + config.weight * (h - g);
                ModelNode*& slot = cellNodes[static_cast<size_t>(ny * width + nx)];
                ModelNode* node = slot;
                if (node != nullptr) {
                    if (!(g < node->g)) continue;
                    if (node->closed) {
                        node->closed = false;
                        --closedCount;
                    } else {
                        removeOpen(node);
                    }
                } else {
                    node = take();
                    if (node == nullptr) continue;
                    node->x = nx;
                    node->y = ny;
                    slot = node;
                }
                node->parent = current;
                node->g = g;
                node->f = f;
                insertSorted(node);
            }
        }
        if (!current->closed) {
            current->closed = true;
            ++closedCount;
        }
    }
    for (const ModelNode* n = found; n != nullptr; n = n->parent) trace.route.emplace_back(n->x, n->y);
    trace.cost = found != nullptr ? found->g : -1.0;
    trace.openAtEnd = static_cast<int32_t>(open.size());
    trace.closedAtEnd = closedCount;
    return trace;
}

SearchTrace PlannerSearch(AStarPlanner& planner) {
    SearchTrace trace;
    planner.ObserveExpansions(
        [](void* context, const Node& node) {
            static_cast<SearchTrace*>(context)->expanded.emplace_back(node.x, node.y);
        },
        &trace);
    planner.Reset();
    planner.Search();
    for (const Node* n = planner.Path(); n != nullptr; n = n->parent) trace.route.emplace_back(n->x, n->y);
    trace.cost = planner.PathCost();
    trace.openAtEnd = planner.OpenCount();
    trace.closedAtEnd = planner.ClosedCount();
    return trace;
}

// A seeded map of one of several kinds: few distinct values (many equal f), uniform, free
// values, or a goal walled in so that the search runs the open list dry.
std::vector<double> SeededMap(std::mt19937& random, int32_t width, int32_t height, Cell goal) {
    std::vector<double> map(static_cast<size_t>(width * height));
    const uint32_t kind = random() % 4;
    const uint32_t blocked = random() % 40;
    for (double& v : map) {
        if (random() % 100 < blocked) {
            const double blockedValues[] = {0.0, -1.0, NAN};
            v = blockedValues[random() % 3];
        } else if (kind == 0) {
            v = 1 + random() % 3;
        } else if (kind == 1) {
            v = 1;
        } else {
            v = static_cast<double>(random() % 100000) / 997.0 + 0.001;
        }
    }
    if (kind == 3) {
        for (const auto& d : {Cell{-1, 0}, Cell{1, 0}, Cell{0, -1}, Cell{0, 1}, Cell{-1, -1}, Cell{1, 1}, Cell{1, -1}, Cell{-1, 1}}) {
            const int32_t x = goal.first + d.first, y = goal.second + d.second;
            if (x >= 0 && x < width && y >= 0 && y < height) map[static_cast<size_t>(y * width + x)] = 0;
        }
    }
    return map;
}


// FindPath over the trial's map, start, goal and weight against the model run with the command's
// own settings (four neighbours, diagonal cost on, full containers): the same route, or without
// one an emptied result. Returns whether a route was found.
bool ExpectFindPathFollowsTheModel(const std::vector<double>& cells, const PlannerConfig& trial) {
    PlannerConfig config = trial;
    config.diagonalMoves = 0;
    config.diagonalCost = 1;
    config.nodePoolSize = 0;
    config.openCapacity = 0;
    config.hashBits = 8;
    AStarPlanner planner;
    EXPECT_EQ(planner.Setup(config), 1);
    const SearchTrace expected = ModelSearch(planner);

    NumberArray map;
    map.Dimension(config.width, config.height);
    std::copy(cells.begin(), cells.end(), map.data);
    NumberArray result;
    result.Dimension(3, 2);
    result.At(2, 1) = 5;
    const double count = FindPath(map, result, config.weight, config.startX, config.startY, config.goalX, config.goalY);
    std::vector<Cell> route;
    for (int32_t row = result.d1 - 1; row >= 0 && result.dimensions == 2; --row) {
        route.emplace_back(static_cast<int32_t>(result.At(row, 0)), static_cast<int32_t>(result.At(row, 1)));
    }
    EXPECT_EQ(route, expected.route);
    EXPECT_EQ(count, static_cast<double>(expected.route.size()));
    if (expected.route.empty()) {
        EXPECT_EQ(result.dimensions, 0);
        EXPECT_EQ(result.d1, 0);
    }
    return !expected.route.empty();
}

}  // namespace

// Thousands of seeded maps, weights, neighbour rules and container sizes: the same expansions
// in the same order, the same route and cost, and the same containers left at the end; the
// reachability fill agrees with the search, and the path command gives the model's route.
TEST(AStarSearch, SameExpansionOrderAndRouteAsTheSortedListSearch) {
    std::mt19937 random(20261215);
    const float weights[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f};
    int searched = 0;
    int routed = 0;
    int commandRouted = 0;
    for (int trial = 0; trial < 6000; ++trial) {
        const int32_t width = 1 + static_cast<int32_t>(random() % 24);
        const int32_t height = 1 + static_cast<int32_t>(random() % 24);
        PlannerConfig config;
        config.startX = static_cast<int32_t>(random() % width);
        config.startY = static_cast<int32_t>(random() % height);
        config.goalX = static_cast<int32_t>(random() % width);
        config.goalY = static_cast<int32_t>(random() % height);
        const std::vector<double> map = SeededMap(random, width, height, {config.goalX, config.goalY});
        config.map = map.data();
        config.width = width;
        config.height = height;
        config.hashBits = 8;
        config.diagonalMoves = random() % 3 == 0 ? 1 : 0;
        config.diagonalCost = random() % 4 == 0 ? 0 : 1;
        config.weight = random() % 3 == 0 ? static_cast<float>(random() % 1001) / 1000.0f : weights[random() % 6];
        if (random() % 8 == 0) {  // containers smaller than the grid
            config.nodePoolSize = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(width * height));
            config.openCapacity = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(width * height));
        }
        AStarPlanner planner;
        if (!planner.Setup(config)) continue;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << width << "x" << height << " weight "
                                        << config.weight);
        const SearchTrace expected = ModelSearch(planner);
        const SearchTrace actual = PlannerSearch(planner);
        ASSERT_EQ(actual.expanded, expected.expanded);
        ASSERT_EQ(actual.route, expected.route);
        ASSERT_EQ(actual.cost, expected.cost);
        ASSERT_EQ(actual.openAtEnd, expected.openAtEnd);
        ASSERT_EQ(actual.closedAtEnd, expected.closedAtEnd);
        ++searched;
        if (!actual.route.empty()) ++routed;
        if (config.nodePoolSize == 0) {
            ASSERT_EQ(GoalReachable(planner), actual.route.empty() ? 0 : 1);
        }
        if (ExpectFindPathFollowsTheModel(map, config)) ++commandRouted;
        if (HasFailure()) return;

        // Clearing gives every node back and forgets every cell, so the search runs again alike.
        planner.Clear();
        ASSERT_EQ(planner.OpenCount(), 0);
        ASSERT_EQ(planner.ClosedCount(), 0);
        if (config.nodePoolSize == 0) {
            const SearchTrace again = PlannerSearch(planner);
            ASSERT_EQ(again.expanded, expected.expanded);
            ASSERT_EQ(again.route, expected.route);
        }
    }
    EXPECT_GT(searched, 4000);
    EXPECT_GT(routed, 1000);
    EXPECT_GT(searched - routed, 1000);
    EXPECT_GT(commandRouted, 1000);
    EXPECT_GT(searched - commandRouted, 1000);
}
