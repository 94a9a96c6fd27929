// The flow of screens: from the title through a level won to the next intro, a game over back
// to the title with "Continue Game", and many rounds through the code screen in a bounded stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/game_main.h"
#include "game/game_state.h"
#include "scripted_commands.h"

namespace {

// Each move is held for the one input step that reads it; a step is 15 frames and the board
// frame before the next step makes 16.
std::vector<std::set<int>> MovesSchedule(const std::vector<std::pair<int, int>>& moves) {
    std::vector<std::set<int>> schedule;
    for (const auto& [key, count] : moves) {
        for (int i = 0; i < count; ++i) {
            schedule.push_back({key});
            for (int f = 0; f < 15; ++f) schedule.push_back({});
        }
    }
    return schedule;
}

// Level 1: spots of 4, 3 and 1, then the finish (lives 9 - 8 = 1, score 8).
const std::vector<std::pair<int, int>> kLevel1Win = {
    {kKeyDown, 5}, {kKeyUp, 7}, {kKeyLeft, 3}, {kKeyDown, 1}, {kKeyRight, 4}, {kKeyUp, 1}, {kKeyRight, 2}};
// The same, then the spot of 2 as well: lives below 1.
const std::vector<std::pair<int, int>> kLevel1Lose = {
    {kKeyDown, 5}, {kKeyUp, 7}, {kKeyLeft, 3}, {kKeyDown, 1}, {kKeyRight, 4}, {kKeyDown, 3}, {kKeyRight, 2}};

bool IsBoardFrame(const FrameRecord& frame) {
    return !frame.sprites.empty() && frame.sprites.front().slot == kBoardSprite;
}

// Confirms the menu's first entry and plays moves from the first board frame on.
void PlayFromTheMenu(ScriptedCommands& commands, const std::vector<std::pair<int, int>>& moves,
                     const std::string& stopText) {
    commands.heldKeys = {kKeyB};
    bool playing = false;
    const auto schedule = MovesSchedule(moves);
    commands.onFrame = [playing, schedule, stopText](ScriptedCommands& c) mutable {
        if (c.LastFrame().HasText(stopText)) throw StopRun{};
        if (!playing && IsBoardFrame(c.LastFrame())) {
            playing = true;
            c.heldKeys.clear();
            c.ScheduleKeys(schedule);
        }
    };
}

TEST(GameFlow, LevelOneWonLeadsToTheIntroOfLevelTwo) {
    ScriptedCommands commands;
    PlayFromTheMenu(commands, kLevel1Win, "Level 2");
    EXPECT_THROW(GameMain(), StopRun);
    const FrameRecord* complete = commands.LastFrameWith("Level Complete!");
    ASSERT_NE(complete, nullptr);
    EXPECT_TRUE(complete->cleared);
    EXPECT_EQ(gLevel, 2);
    EXPECT_TRUE(commands.LastFrame().HasText("Level Code : JUT", 25, 120));
    // The start: font 99 made current, the sixteen sprites, then the title's pictures.
    EXPECT_EQ(commands.events[0], "font font.bmp 99");
    EXPECT_EQ(commands.events[1], "select font 99");
    EXPECT_EQ(commands.events[2], "sprite grid1.bmp 0");
    EXPECT_EQ(commands.events[8], "sprite teleport_door 6");
    EXPECT_EQ(commands.events[17], "sprite 4.bmp 14");
}

TEST(GameFlow, GameOverLeadsToTheTitleWithContinueGameAtTheSameLevel) {
    ScriptedCommands commands;
    gLevel = 1;
    PlayFromTheMenu(commands, kLevel1Lose, "Game Over");
    EXPECT_THROW(GameMain(), StopRun);
    // Play on: the key wait after "Game Over" leads to a new title sequence.
    commands.onFrame = [](ScriptedCommands& c) {
        if (c.LastFrame().HasText("Instructions")) throw StopRun{};
    };
    commands.heldKeys.clear();
    EXPECT_THROW(RunGameScreens(Flow::kTitle), StopRun);
    EXPECT_TRUE(commands.LastFrame().HasText("New Game", 112, 175)) << "game over keeps gLevel 1";
    EXPECT_EQ(commands.CountEvents("music"), 2);

    ScriptedCommands again;
    gLevel = 3;
    again.onFrame = [](ScriptedCommands& c) {
        if (c.LastFrame().HasText("Instructions")) throw StopRun{};
    };
    EXPECT_THROW(RunGameScreens(Flow::kTitle), StopRun);
    EXPECT_TRUE(again.LastFrame().HasText("Continue Game", 99, 175));
}

TEST(GameFlow, ManyRoundsThroughTheCodeScreenKeepTheStackBounded) {
    ScriptedCommands commands;
    std::vector<std::uintptr_t> depths;
    int rounds = 0;
    // In the menu: stick up to "Level Select", then B; B held confirms the code's letters.
    commands.onFrame = [&depths, &rounds](ScriptedCommands& c) {
        const FrameRecord& frame = c.LastFrame();
        if (frame.HasText("Please enter code")) {
            int marker = 0;
            depths.push_back(reinterpret_cast<std::uintptr_t>(&marker));
            if (++rounds == 40) throw StopRun{};
        }
        if (frame.HasText("Level Select")) {
            c.heldKeys = gMenuChoice == 4 ? std::set<int>{kKeyB} : std::set<int>{kKeyUp};
        } else {
            c.heldKeys = {kKeyB};
        }
    };
    EXPECT_THROW(RunGameScreens(Flow::kTitle), StopRun);
    ASSERT_EQ(depths.size(), 40u);
    for (std::uintptr_t depth : depths) EXPECT_EQ(depth, depths.front());
}

}  // namespace
