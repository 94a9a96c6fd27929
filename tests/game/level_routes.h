// A route that wins each of levels 1 to 7: stick directions and step counts from the level's
// start. Found by a search over the levels' boards and checked by the tests that play them.
#pragma once

#include <vector>

#include "boxhop_scripts.h"

// Routes are indexed by level − 1, as LevelRoutes()[level - 1] in level_routes_test shows, so
// entry 0 is level 1. Each pair is a direction name and a step count. The names must be exactly
// UP, DOWN, LEFT or RIGHT, since the test looks them up with std::map::at, which throws on any
// other name. The step totals in the comments are the sums of the counts: for level 1,
// 5+7+3+1+4+1+2 = 23. That route is the same move list as kLevel1Win in game_flow_test.
inline const std::vector<Moves>& LevelRoutes() {
    // A function-local static is built once, on first call, and C++ makes that initialisation
    // happen only once even across threads. The seven entries cover levels 1 to 7, matching the
    // test's Range(1, 8).
    static const std::vector<Moves> routes = {
        // Level 1: 23 steps.
        {{"DOWN", 5}, {"UP", 7}, {"LEFT", 3}, {"DOWN", 1}, {"RIGHT", 4}, {"UP", 1}, {"RIGHT", 2}},
        // Level 2: 33 steps.
        {{"UP", 1}, {"RIGHT", 1}, {"UP", 3}, {"LEFT", 2}, {"DOWN", 2}, {"LEFT", 2}, {"DOWN", 1}, {"LEFT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 1}, {"RIGHT", 1}, {"DOWN", 5}, {"UP", 6}, {"RIGHT", 5}},
        // Level 3: 81 steps.
        {{"UP", 1}, {"RIGHT", 1}, {"UP", 3}, {"LEFT", 2}, {"DOWN", 2}, {"LEFT", 2}, {"UP", 1}, {"LEFT", 4}, {"UP", 3}, {"RIGHT", 1}, {"UP", 1}, {"LEFT", 5}, {"DOWN", 1}, {"LEFT", 1}, {"DOWN", 1}, {"LEFT", 4}, {"DOWN", 1}, {"LEFT", 1}, {"UP", 2}, {"RIGHT", 1}, {"UP", 1}, {"LEFT", 5}, {"UP", 1}, {"RIGHT", 4}, {"UP", 5}, {"LEFT", 4}, {"UP", 1}, {"LEFT", 1}, {"DOWN", 6}, {"UP", 4}, {"RIGHT", 2}, {"UP", 3}, {"DOWN", 3}, {"RIGHT", 3}},
        // Level 4: 121 steps.
        {{"UP", 1}, {"DOWN", 1}, {"LEFT", 2}, {"DOWN", 1}, {"RIGHT", 1}, {"DOWN", 2}, {"RIGHT", 2}, {"UP", 1}, {"LEFT", 4}, {"UP", 1}, {"RIGHT", 2}, {"UP", 1}, {"RIGHT", 1}, {"DOWN", 3}, {"RIGHT", 1}, {"DOWN", 1}, {"LEFT", 2}, {"RIGHT", 6}, {"UP", 5}, {"RIGHT", 1}, {"UP", 2}, {"LEFT", 1}, {"UP", 2}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"LEFT", 1}, {"DOWN", 2}, {"RIGHT", 1}, {"UP", 2}, {"DOWN", 2}, {"RIGHT", 2}, {"UP", 3}, {"DOWN", 1}, {"LEFT", 1}, {"RIGHT", 1}, {"DOWN", 2}, {"LEFT", 2}, {"UP", 2}, {"RIGHT", 2}, {"UP", 1}, {"RIGHT", 1}, {"UP", 2}, {"LEFT", 1}, {"DOWN", 2}, {"RIGHT", 1}, {"DOWN", 1}, {"LEFT", 2}, {"RIGHT", 1}, {"DOWN", 2}, {"LEFT", 2}, {"UP", 3}, {"LEFT", 1}, {"UP", 2}, {"RIGHT", 1}, {"UP", 1}, {"RIGHT", 2}, {"DOWN", 1}, {"LEFT", 2}, {"UP", 1}, {"LEFT", 1}, {"DOWN", 2}, {"UP", 1}, {"LEFT", 2}, {"DOWN", 2}, {"RIGHT", 2}, {"UP", 4}, {"LEFT", 1}, {"DOWN", 1}, {"UP", 1}, {"RIGHT", 1}},
        // Level 5: 98 steps.
        {{"DOWN", 2}, {"UP", 1}, {"LEFT", 2}, {"UP", 1}, {"LEFT", 1}, {"DOWN", 2}, {"RIGHT", 1}, {"DOWN", 1}, {"LEFT", 2}, {"UP", 1}, {"RIGHT", 1}, {"UP", 2}, {"RIGHT", 1}, {"UP", 2}, {"LEFT", 2}, {"UP", 1}, {"LEFT", 1}, {"DOWN", 1}, {"UP", 1}, {"LEFT", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"LEFT", 3}, {"DOWN", 1}, {"LEFT", 1}, {"UP", 5}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 2}, {"RIGHT", 2}, {"UP", 1}, {"RIGHT", 2}, {"DOWN", 1}, {"LEFT", 3}, {"DOWN", 1}, {"LEFT", 1}, {"DOWN", 1}, {"LEFT", 1}, {"DOWN", 2}, {"RIGHT", 1}, {"LEFT", 1}, {"DOWN", 2}, {"RIGHT", 3}, {"UP", 2}, {"LEFT", 2}, {"RIGHT", 2}, {"DOWN", 2}, {"LEFT", 3}, {"UP", 4}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 1}, {"DOWN", 2}, {"LEFT", 5}},
        // Level 6: 72 steps.
        {{"DOWN", 1}, {"RIGHT", 2}, {"DOWN", 2}, {"RIGHT", 5}, {"DOWN", 1}, {"RIGHT", 2}, {"UP", 1}, {"LEFT", 1}, {"DOWN", 1}, {"LEFT", 1}, {"UP", 1}, {"DOWN", 2}, {"LEFT", 1}, {"DOWN", 1}, {"LEFT", 1}, {"UP", 1}, {"LEFT", 2}, {"DOWN", 3}, {"RIGHT", 2}, {"UP", 2}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 2}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 5}, {"LEFT", 1}, {"UP", 5}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 5}, {"LEFT", 1}, {"UP", 2}, {"RIGHT", 1}, {"DOWN", 4}, {"RIGHT", 2}, {"UP", 2}},
        // Level 7: 63 steps.
        {{"RIGHT", 2}, {"DOWN", 1}, {"LEFT", 3}, {"DOWN", 3}, {"LEFT", 1}, {"DOWN", 1}, {"LEFT", 1}, {"UP", 2}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 2}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 1}, {"LEFT", 1}, {"UP", 1}, {"RIGHT", 3}, {"DOWN", 1}, {"UP", 1}, {"RIGHT", 2}, {"DOWN", 2}, {"LEFT", 1}, {"DOWN", 1}, {"LEFT", 1}, {"UP", 2}, {"DOWN", 1}, {"RIGHT", 2}, {"UP", 2}, {"LEFT", 2}, {"DOWN", 1}, {"RIGHT", 1}, {"DOWN", 1}, {"RIGHT", 1}, {"UP", 1}, {"RIGHT", 1}, {"UP", 1}, {"LEFT", 3}, {"DOWN", 1}, {"LEFT", 2}, {"DOWN", 3}, {"LEFT", 3}},
    };
    // A reference to the one static vector is returned, so callers that bind it as const Moves&
    // read the routes without copying them.
    return routes;
}
