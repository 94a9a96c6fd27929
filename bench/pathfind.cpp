// Path command speed: a 256 x 256 grid with 30% of its cells blocked, corner to corner, weights
// 0, 0.5 and 1. Reports the time per FindPath call and the nodes expanded, next to a plain A*
// over a std::priority_queue on the same grid and cost model, and the ratio of the two. Also a
// goal that cannot be reached (its two neighbours blocked) on grids of about 10,000 and 100,000
// cells, uniform or with random costs 1 to 9, at several weights: the larger grid reports its
// time's ratio to the smaller one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/tenfold_ratio.h"
#include "pathfind/astar_planner.h"
#include "pathfind/find_path.h"

namespace {

constexpr int kSize = 256;

struct BaselineResult {
    int routeCells = 0;
    int expanded = 0;
};

BaselineResult PriorityQueueAStar(const NumberArray& map, int sx, int sy, int gx, int gy, float w);

// A seeded grid: 30% blocked, other cells valued 1 to 9.
NumberArray RandomGrid(uint32_t seed) {
    NumberArray map;
    map.Dimension(kSize, kSize);
    std::mt19937 random(seed);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) map.At(x, y) = random() % 10 < 3 ? 0.0 : 1.0 + random() % 9;
    return map;
}

// The first seeded grid whose corners are joined by a route.
const NumberArray& Grid() {
    static const NumberArray grid = [] {
        for (uint32_t seed = 1;; ++seed) {
            NumberArray map = RandomGrid(seed);
            if (PriorityQueueAStar(map, 0, 0, kSize - 1, kSize - 1, 0.5f).routeCells > 0) return map;
        }
    }();
    return grid;
}

// Textbook A*: the same costs (1 + value / max, floats), the same f = g + w (h - g), a binary
// heap with lazy deletion instead of a heap with removal and a hash table.
BaselineResult PriorityQueueAStar(const NumberArray& map, int sx, int sy, int gx, int gy, float w) {
    const int width = map.d1;
    const int height = map.d2;
    const int cells = width * height;
    std::vector<float> cost(cells);
    float maxValue = 0;
    for (int i = 0; i < cells; ++i) maxValue = std::max(maxValue, static_cast<float>(map.data[i]));
    for (int i = 0; i < cells; ++i) {
        const float v = static_cast<float>(map.data[i]);
        cost[i] = v <= 0 ? -1.0f : 1.0f + v / maxValue;
    }
    std::vector<float> g(cells, INFINITY);
    std::vector<int> parent(cells, -1);
    std::vector<char> closed(cells, 0);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int start = sy * width + sx;
    const int goal = gy * width + gx;
    g[start] = 0;
    open.emplace(0.0f, start);
    BaselineResult result;
    while (!open.empty()) {
        const int index = open.top().second;
        open.pop();
        if (closed[index]) continue;
        closed[index] = 1;
        ++result.expanded;
        if (index == goal) break;
        const int x = index % width;
        const int y = index / width;
        const int steps[4][2] = {{0, -1}, {1, 0}, {-1, 0}, {0, 1}};
        for (const auto& s : steps) {
            const int nx = x + s[0];
            const int ny = y + s[1];
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const int n = ny * width + nx;
            if (cost[n] < 0 || closed[n]) continue;
            const float ng = g[index] + cost[n];
            if (ng < g[n]) {
                g[n] = ng;
                parent[n] = index;
                const float h = static_cast<float>(std::abs(gx - nx) + std::abs(gy - ny));
                open.emplace(ng + w * (h - ng), n);
            }
        }
    }
    if (closed[goal]) {
        for (int n = goal; n != -1; n = parent[n]) ++result.routeCells;
    }
    return result;
}

// The benchmarks' weight argument is in hundredths.
double WeightOf(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 100.0; }

// Seconds per baseline call, by weight in hundredths.
std::map<int64_t, double> gBaselineSecondsPerCall;

void BM_PriorityQueueAStar(benchmark::State& state) {
    const NumberArray& map = Grid();
    BaselineResult result;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        result = PriorityQueueAStar(map, 0, 0, kSize - 1, kSize - 1, static_cast<float>(WeightOf(state)));
        benchmark::DoNotOptimize(result);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    gBaselineSecondsPerCall[state.range(0)] = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["route_cells"] = result.routeCells;
    state.counters["nodes_expanded"] = result.expanded;
}
BENCHMARK(BM_PriorityQueueAStar)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_FindPath(benchmark::State& state) {
    const NumberArray& map = Grid();
    const double weight = WeightOf(state);
    NumberArray route;
    double cells = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cells = FindPath(map, route, weight, 0, 0, kSize - 1, kSize - 1);
        benchmark::DoNotOptimize(cells);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    const double secondsPerCall = elapsed.count() / static_cast<double>(state.iterations());

    // The same search once more through the planner, to count what it expanded.
    AStarPlanner planner;
    PlannerConfig config;
    config.goalX = kSize - 1;
    config.goalY = kSize - 1;
    config.diagonalCost = 1;
    config.hashBits = 8;
    config.width = kSize;
    config.height = kSize;
    config.map = map.data;
    config.weight = static_cast<float>(weight);
    planner.Setup(config);
    planner.Reset();
    planner.Search();

    state.counters["route_cells"] = cells;
    state.counters["nodes_expanded"] = planner.ClosedCount();
    state.counters["open_at_end"] = planner.OpenCount();
    const auto baseline = gBaselineSecondsPerCall.find(state.range(0));
    if (baseline != gBaselineSecondsPerCall.end() && baseline->second > 0) {
        state.counters["x_priority_queue"] = secondsPerCall / baseline->second;
    }
}
BENCHMARK(BM_FindPath)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Arguments: weight in hundredths, grid side, costs (0 all alike, 1 random from 1 to 9). The goal
// in the far corner has both its neighbours blocked. Above weight 0.5 the estimate can overrate
// the rest of a way, so the search reaches cells more cheaply after it expanded them and expands
// them again, more often the larger the grid: the command decides first that no route exists.
void BM_FindPathUnreachableGoal(benchmark::State& state) {
    const int side = static_cast<int>(state.range(1));
    const bool randomCosts = state.range(2) != 0;
    NumberArray map;
    map.Dimension(side, side);
    std::mt19937 random(static_cast<uint32_t>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) map.At(x, y) = randomCosts ? 1.0 + random() % 9 : 1.0;
    map.At(side - 2, side - 1) = 0.0;
    map.At(side - 1, side - 2) = 0.0;
    NumberArray route;
    const double weight = WeightOf(state);
    const std::string name = "unreachable " + std::to_string(state.range(0)) + (randomCosts ? " random" : " uniform");
    benchratio::TimeCalls(state, name, std::llround(side * side / 1000.0),
                          [&] { benchmark::DoNotOptimize(FindPath(map, route, weight, 0, 0, side - 1, side - 1)); });
    state.counters["cells"] = side * side;
}
// 100 x 100 and 316 x 316 cells (10 and 99.9 thousand, noted as 10 and 100).
BENCHMARK(BM_FindPathUnreachableGoal)
    ->ArgsProduct({{50, 75, 100}, {100, 316}, {1}})
    ->ArgsProduct({{90}, {100, 316}, {0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
