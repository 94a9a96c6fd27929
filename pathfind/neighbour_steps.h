// The grid search's moves: the eight neighbour steps in the order the search visits them. The
// diagonal ones count only when the planner's diagonal moves are on; there is no corner test.
#pragma once

#include <cstdint>

struct NeighbourStep {
    int32_t dx, dy;
    bool diagonal;
};

constexpr NeighbourStep kNeighbourSteps[8] = {
    {-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
    {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true},
};
