// Every level of the game can be won: each route of level_routes.h, played through the game's
// own moves and rules, ends in "Level Complete!" with lives left all the way.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/game_state.h"
#include "game/level_setup.h"
#include "game/moves.h"
#include "level_routes.h"
#include "scripted_commands.h"

namespace {

class LevelRoute : public ::testing::TestWithParam<int> {};

TEST_P(LevelRoute, WinsTheLevel) {
    const int level = GetParam();
    static const std::map<std::string, int> keys = {
        {"UP", kKeyUp}, {"DOWN", kKeyDown}, {"LEFT", kKeyLeft}, {"RIGHT", kKeyRight}};
    ScriptedCommands commands;
    gControlMode = kButtonControl;
    gLevel = level;
    ASSERT_EQ(StartLevel(), Flow::kContinue);

    const Moves& route = LevelRoutes()[level - 1];
    int stepsLeft = 0;
    for (const auto& move : route) stepsLeft += move.second;
    Flow flow = Flow::kContinue;
    for (const auto& [direction, count] : route) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(flow, Flow::kContinue) << "level " << level << " ended early, " << stepsLeft << " steps left";
            commands.heldKeys = {keys.at(direction)};
            flow = HandleMove();
            --stepsLeft;
            ASSERT_EQ(commands.LastFrameWith("Sorry Health and Saftey says"), nullptr) << "stacked blocks";
        }
    }
    EXPECT_EQ(flow, Flow::kPlayLevel) << "level " << level;
    EXPECT_NE(commands.LastFrameWith("Level Complete!"), nullptr);
    EXPECT_EQ(gLevel, level + 1);
    EXPECT_GE(gLives, 1);
    EXPECT_GE(gScore, gTarget);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelRoute, ::testing::Range(1, 8));

}  // namespace
