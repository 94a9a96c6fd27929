// One pass of the rules: stacked blocks, home, spots, game over and level completion, in that
// order, on boards set up by hand.
#include <gtest/gtest.h>

#include <vector>

#include "game/game_state.h"
#include "game/rules.h"
#include "scripted_commands.h"

namespace {

// A spot placed by its number, which indexes gSpotX and gSpotY directly, so numbers run from 1 to
// kSpotCount.
struct Spot {
    int number;
    double x, y;
};

// A block placed by its number into gBlockX, gBlockY and gBlockActive, with active stored as 1 or
// 0.
struct Block {
    int number;
    double x, y;
    bool active;
};

// The board before one pass and what the pass must leave. The level always starts at 3, so
// levelAfter 4 means the level was completed.
struct RulesCase {
    const char* name;
    double lives, score, target;
    std::vector<Spot> spots;
    std::vector<Block> blocks;
    double avatarX, avatarY;
    Flow flow;
    double livesAfter, scoreAfter, levelAfter;
    const char* message;  // drawn at (100, 100), nullptr when none
};

// gtest prints a parameter with this overload, so a failing case is reported by its name.
void PrintTo(const RulesCase& c, std::ostream* os) { *os << c.name; }

// Home at (61, 161), finish at (161, 61), level 3.
const RulesCase kRulesCases[] = {
    {"standing on nothing", 9, 0, 8, {}, {}, 101, 101, Flow::kContinue, 9, 0, 3, nullptr},
    {"a spot adds its value and takes as many lives", 9, 0, 8, {{10, 101, 101}}, {}, 101, 101,
     Flow::kContinue, 6, 3, 3, nullptr},
    {"two spots on one cell are both taken", 9, 0, 8, {{8, 101, 101}, {12, 101, 101}}, {}, 101, 101,
     Flow::kContinue, 1, 8, 3, nullptr},
    {"a spot of 4 with 4 lives ends the game", 4, 0, 8, {{7, 101, 101}}, {}, 101, 101, Flow::kTitle, 0,
     4, 3, "Game Over"},
    {"the finish one below the target does nothing", 9, 7, 8, {}, {}, 161, 61, Flow::kContinue, 9, 7, 3,
     nullptr},
    {"the finish with the target completes the level", 9, 8, 8, {}, {}, 161, 61, Flow::kPlayLevel, 9, 8,
     4, "Level Complete!"},
    {"the last spot and the finish at once complete", 9, 7, 8, {{1, 161, 61}}, {}, 161, 61,
     Flow::kPlayLevel, 8, 8, 4, "Level Complete!"},
    {"lives below 1 win over the finish", 1, 7, 8, {{1, 161, 61}}, {}, 161, 61, Flow::kTitle, 0, 8, 3,
     "Game Over"},
    {"a block on the home square gives 3 lives", 9, 0, 8, {}, {{2, 61, 161, true}}, 101, 101,
     Flow::kContinue, 12, 0, 3, nullptr},
    {"one block home per pass", 9, 0, 8, {}, {{1, 61, 161, true}, {2, 62, 161, false}}, 101, 101,
     Flow::kContinue, 12, 0, 3, nullptr},
    {"a neighbouring cell does not touch", 9, 0, 8, {{1, 121, 101}, {2, 101, 121}}, {{3, 61, 141, true}},
     101, 101, Flow::kContinue, 9, 0, 3, nullptr},
    {"inactive blocks on one cell are not stacked", 9, 0, 8, {}, {{1, 500, 500, false}, {2, 500, 500, false}},
     101, 101, Flow::kContinue, 9, 0, 3, nullptr},
};

class Rules : public ::testing::TestWithParam<RulesCase> {};

// Each case gets a fresh ScriptedCommands, which resets the game state. Only the values below are
// then set before exactly one call of ApplyRules.
TEST_P(Rules, OnePass) {
    const RulesCase& c = GetParam();
    ScriptedCommands commands;
    // Button control makes the message's wait a "wait key" event, which is counted below.
    gControlMode = kButtonControl;
    gLevel = 3;
    gPlaying = 1;
    gLives = c.lives;
    gScore = c.score;
    gTarget = c.target;
    // Every block and spot is moved off the board first. Only the case's own pieces can then meet
    // the avatar or home. The loops run from 1 because the arrays are used 1-based.
    for (int i = 1; i <= kBlockCount; ++i) gBlockX[i] = gBlockY[i] = kOffBoard;
    for (int k = 1; k <= kSpotCount; ++k) gSpotX[k] = gSpotY[k] = kOffBoard;
    gHomeX = 61, gHomeY = 161, gFinishX = 161, gFinishY = 61;
    gAvatarX = c.avatarX, gAvatarY = c.avatarY;
    for (const Spot& s : c.spots) gSpotX[s.number] = s.x, gSpotY[s.number] = s.y;
    for (const Block& b : c.blocks) {
        gBlockX[b.number] = b.x, gBlockY[b.number] = b.y, gBlockActive[b.number] = b.active ? 1 : 0;
    }

    EXPECT_EQ(ApplyRules(), c.flow) << c.name;
    EXPECT_EQ(gLives, c.livesAfter) << c.name;
    EXPECT_EQ(gScore, c.scoreAfter) << c.name;
    EXPECT_EQ(gLevel, c.levelAfter) << c.name;
    // Spots are only required to leave the board when the score rose. In "a spot adds its value"
    // the score goes from 0 to 3 and lives from 9 to 6.
    for (const Spot& s : c.spots) {
        if (c.scoreAfter > c.score) {
            EXPECT_EQ(gSpotX[s.number], kOffBoard) << c.name;
        }
    }
    if (c.message == nullptr) {
        EXPECT_EQ(commands.FrameCount(), 0) << c.name;
    } else {
        // ASSERT rather than EXPECT, so frames[0] is never read when no frame was presented.
        ASSERT_EQ(commands.FrameCount(), 1) << c.name;
        EXPECT_TRUE(commands.frames[0].cleared);
        EXPECT_TRUE(commands.frames[0].HasText(c.message, 100, 100)) << c.name;
        EXPECT_EQ(commands.CountEvents("wait key"), 1);
        // Only completing the level clears gPlaying. Game over and a plain continue leave it at 1.
        EXPECT_EQ(gPlaying, c.flow == Flow::kPlayLevel ? 0 : 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, Rules, ::testing::ValuesIn(kRulesCases));

// A block one pixel below the home square still counts, taking lives from 9 to 12. It also leaves
// the board and becomes inactive, so it cannot be counted again. The avatar at (101, 101) is away
// from every piece.
TEST(RulesHome, ABlockTakenHomeLeavesTheBoard) {
    ScriptedCommands commands;
    for (int i = 1; i <= kBlockCount; ++i) gBlockX[i] = gBlockY[i] = kOffBoard;
    gHomeX = 21, gHomeY = 200;  // level 4: one pixel above the bottom row
    gBlockX[6] = 21, gBlockY[6] = 201, gBlockActive[6] = 1;
    gLives = 9;
    gTarget = 25;
    gAvatarX = gAvatarY = 101;
    ApplyRules();
    EXPECT_EQ(gLives, 12);
    EXPECT_EQ(gBlockX[6], kOffBoard);
    EXPECT_EQ(gBlockY[6], kOffBoard);
    EXPECT_EQ(gBlockActive[6], 0);
}

// Two active blocks on one cell restart the level even when the avatar stands on the finish with
// enough score. The pass returns kContinue after the message and the level intro. It then goes on
// over the fresh level: 9 lives, score 0, avatar at 101, and block 1 back at (101, 61).
TEST(RulesStacked, RestartShowsTheMessageWaitsTwiceAndStartsTheLevelAgain) {
    ScriptedCommands commands;
    gControlMode = kButtonControl;
    gLevel = 2;
    gLives = 4;
    gScore = 10;
    gTarget = 11;
    for (int i = 1; i <= kBlockCount; ++i) gBlockX[i] = gBlockY[i] = kOffBoard;
    for (int k = 1; k <= kSpotCount; ++k) gSpotX[k] = gSpotY[k] = kOffBoard;
    gBlockX[1] = 41, gBlockY[1] = 101, gBlockActive[1] = 1;
    gBlockX[2] = 41, gBlockY[2] = 101, gBlockActive[2] = 1;
    gAvatarX = 161, gAvatarY = 61;  // on the finish with enough score: the restart wins
    gHomeX = 61, gHomeY = 161, gFinishX = 161, gFinishY = 61;

    EXPECT_EQ(ApplyRules(), Flow::kContinue);

    // At least two frames must exist before frames[1] is read.
    ASSERT_GE(commands.FrameCount(), 2);
    const FrameRecord& message = commands.frames[0];
    EXPECT_TRUE(message.cleared);
    EXPECT_TRUE(message.HasText("Sorry Health and Saftey says", 20, 70));
    EXPECT_TRUE(message.HasText("you can't stack boxes. Not", 20, 80));
    EXPECT_TRUE(message.HasText("even having Boxhop will", 20, 90));
    EXPECT_TRUE(message.HasText("get you out of this one!", 20, 100));
    EXPECT_TRUE(commands.frames[1].HasText("Level 2", 80, 40)) << "the intro follows";
    EXPECT_EQ(commands.CountEvents("wait key"), 3) << "two for the message, one for the intro";
    // The rest of the pass ran on the fresh level.
    EXPECT_EQ(gLives, 9);
    EXPECT_EQ(gScore, 0);
    EXPECT_EQ(gAvatarX, 101);
    EXPECT_EQ(gBlockX[1], 101);
    EXPECT_EQ(gBlockY[1], 61);
    EXPECT_EQ(gPlaying, 1);
}

}  // namespace
