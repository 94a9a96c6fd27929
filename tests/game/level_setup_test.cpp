// Level start and the eight set-ups: the intro texts, the waits, the background and the board
// each level leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/level_setup.h"
#include "game/rules.h"
#include "scripted_commands.h"

namespace {

// texts are checked by content and position. waits counts "wait key" events. The six coordinates
// are the avatar, home and finish cells StartLevel must leave. activeBlocks counts blocks with
// gBlockActive == 1, and spotsOnBoard counts spots whose x is not kOffBoard.
struct IntroCase {
    int level;
    std::vector<DrawnText> texts;
    int waits;
    double avatarX, avatarY, homeX, homeY, finishX, finishY;
    int activeBlocks;
    int spotsOnBoard;
};

void PrintTo(const IntroCase& c, std::ostream* os) { *os << "level " << c.level; }

// Only level 1 has two waits and no level code line. Levels 2 to 7 wait once and show their code
// at (25, 120), the same codes the code screen accepts. Level 5's tip is "Tip : " with a space,
// unlike level 1's. Level 8 is tested on its own further down.
const IntroCase kIntroCases[] = {
    {1,
     {{"Level 1", 80, 40}, {"Tip: ", 50, 60}, {"Spots give you points but also", 25, 70},
      {"take away the same amount of lives", 20, 80}, {"Target = 8", 90, 100}},
     2, 101, 101, 61, 161, 161, 61, 0, 4},
    {2,
     {{"Level 2", 80, 40}, {"Tip: ", 50, 60}, {"Push blocks back to \"S\"", 25, 70},
      {"to gain more (3) lives!", 20, 80}, {"Target = 11", 90, 100}, {"Level Code : JUT", 25, 120}},
     1, 101, 101, 61, 161, 161, 61, 2, 6},
    {3,
     {{"Level 3", 80, 40}, {"Push blocks off the sides to", 25, 70},
      {"teleport them across the board!", 20, 80}, {"Target = 15", 90, 100}, {"Level Code : MEV", 25, 120}},
     1, 101, 101, 61, 161, 161, 61, 3, 6},
    {4,
     {{"Level 4", 80, 40}, {"Remember to use", 20, 70}, {"teleporting tactics!", 25, 80},
      {"Target = 25", 90, 100}, {"Level Code : RAX", 25, 120}},
     1, 101, 121, 21, 200, 201, 121, 6, 27},
    {5,
     {{"Level 5", 80, 40}, {"Tip : ", 50, 60}, {"Spots give you points but also", 25, 70},
      {"take away the same amount of lives", 20, 80}, {"Target = 15", 90, 100}, {"Level Code : TOY", 25, 120}},
     1, 121, 121, 181, 181, 81, 41, 3, 34},
    {6,
     {{"Level 6", 80, 40}, {"Beware of hidden spots ", 20, 70}, {"underneath blocks!", 25, 80},
      {"Target = 20", 90, 100}, {"Level Code : WIF", 25, 120}},
     1, 201, 21, 141, 61, 181, 41, 4, 35},
    {7,
     {{"Level 7", 80, 40}, {"Watch for hidden spots", 20, 70}, {"underneath blocks!", 25, 80},
      {"Target = 18", 90, 100}, {"Level Code : GAC", 25, 120}},
     1, 61, 141, 61, 161, 181, 41, 4, 24},
};

class LevelIntro : public ::testing::TestWithParam<IntroCase> {};

TEST_P(LevelIntro, ShowsItsIntroThenPlacesTheBoard) {
    const IntroCase& c = GetParam();
    ScriptedCommands commands;
    commands.device = "F100";
    gControlMode = kButtonControl;
    gLevel = c.level;
    // Stale values are set on purpose: lives 2, score 5, block 7 active and door A at 41. The
    // checks below then show StartLevel resets lives to 9, score to 0 and both doors to kOffBoard.
    gLives = 2;
    gScore = 5;
    gBlockActive[7] = 1;
    gDoorAX = 41;

    EXPECT_EQ(StartLevel(), Flow::kContinue);

    // The intro is the only presented frame. The board itself is not presented during StartLevel,
    // and the background is the last event.
    ASSERT_EQ(commands.FrameCount(), 1);
    const FrameRecord& intro = commands.frames[0];
    EXPECT_TRUE(intro.cleared) << "the intro shows on a cleared screen";
    for (const DrawnText& text : c.texts) {
        EXPECT_TRUE(intro.HasText(text.text, text.x, text.y)) << "level " << c.level << ": " << text.text;
    }
    if (c.level == 1) {
        EXPECT_FALSE(intro.HasText("Level Code : ", 25, 120));
    }
    EXPECT_EQ(commands.CountEvents("wait key"), c.waits);
    EXPECT_EQ(commands.events.back(), "background backdrop1.png");

    EXPECT_EQ(gLives, 9);
    EXPECT_EQ(gScore, 0);
    EXPECT_EQ(gPlaying, 1);
    EXPECT_EQ(gAvatarX, c.avatarX);
    EXPECT_EQ(gAvatarY, c.avatarY);
    EXPECT_EQ(gHomeX, c.homeX);
    EXPECT_EQ(gHomeY, c.homeY);
    EXPECT_EQ(gFinishX, c.finishX);
    EXPECT_EQ(gFinishY, c.finishY);
    EXPECT_EQ(gDoorAX, kOffBoard);
    EXPECT_EQ(gDoorBY, kOffBoard);
    int active = 0;
    // Blocks are numbered from 1 to kBlockCount inclusive. On level 7, block 6 is left out of the
    // off-board check because it is parked at 600, not at kOffBoard.
    for (int i = 1; i <= kBlockCount; ++i) {
        if (gBlockActive[i] == 1) {
            ++active;
        } else if (!(c.level == 7 && i == 6)) {
            EXPECT_EQ(gBlockX[i], kOffBoard) << "block " << i;
        }
    }
    EXPECT_EQ(active, c.activeBlocks);
    int onBoard = 0;
    // Each comparison adds 1 when the spot's x is on the board.
    for (int k = 1; k <= kSpotCount; ++k) onBoard += gSpotX[k] != kOffBoard;
    EXPECT_EQ(onBoard, c.spotsOnBoard);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelIntro, ::testing::ValuesIn(kIntroCases));

// Level 7 parks block 6 inactive at (600, 600). Spots 7 and 8 share cells with blocks 3 and 4, the
// hidden spots the level 7 intro warns of.
TEST(LevelSetup, SevenParksBlockSixInactiveOffTheBoard) {
    ScriptedCommands commands;
    gControlMode = kButtonControl;
    gLevel = 7;
    StartLevel();
    EXPECT_EQ(gBlockX[6], 600);
    EXPECT_EQ(gBlockY[6], 600);
    EXPECT_EQ(gBlockActive[6], 0);
    // Hidden spots lie under blocks 3 and 4.
    EXPECT_EQ(gSpotX[7], gBlockX[3]);
    EXPECT_EQ(gSpotY[7], gBlockY[3]);
    EXPECT_EQ(gSpotX[8], gBlockX[4]);
    EXPECT_EQ(gSpotY[8], gBlockY[4]);
}

// Level 8 presents one frame and, under touch control, waits for a tap. It sets no background,
// returns kTitle with gLevel back at 1 and leaves gPlaying at 0.
TEST(LevelSetup, EightAnnouncesItselfAndLeadsToTheTitleAtLevelOne) {
    ScriptedCommands commands;
    gControlMode = kTouchControl;
    gLevel = 8;
    gPlaying = 0;
    EXPECT_EQ(StartLevel(), Flow::kTitle);
    ASSERT_EQ(commands.FrameCount(), 1);
    EXPECT_TRUE(commands.frames[0].HasText("Level 8 - Coming Soon!", 70, 100));
    EXPECT_TRUE(commands.frames[0].HasText("Level Code : NUD", 25, 120));
    EXPECT_EQ(commands.CountEvents("wait pointer"), 1);
    EXPECT_EQ(commands.CountEvents("background"), 0);
    EXPECT_EQ(gLevel, 1);
    EXPECT_EQ(gPlaying, 0);
}

// Cells the layouts share, checked through the rules on the level as set up.
TEST(LevelSetup, TwoSpotsOnOneCellAreTakenTogether) {
    // livesAfter follows from SpotValue: on levels 4 and 5, spots 8 and 12 are worth 4 each, so 9
    // − 8 = 1. On level 6, spots 9 and 20 are worth 1 each, so 9 − 2 = 7. Lives of 1 still give
    // kContinue.
    struct {
        int level, spotA, spotB;
        double x, y, livesAfter;
    } const cases[] = {
        {4, 8, 12, 21, 161, 9 - 4 - 4}, {5, 8, 12, 41, 141, 9 - 4 - 4}, {6, 9, 20, 121, 61, 9 - 1 - 1}};
    for (const auto& c : cases) {
        ScriptedCommands commands;
        gControlMode = kButtonControl;
        gLevel = c.level;
        StartLevel();
        EXPECT_EQ(gSpotX[c.spotA], c.x) << "level " << c.level;
        EXPECT_EQ(gSpotY[c.spotA], c.y) << "level " << c.level;
        EXPECT_EQ(gSpotX[c.spotB], c.x) << "level " << c.level;
        EXPECT_EQ(gSpotY[c.spotB], c.y) << "level " << c.level;
        // The avatar is placed straight on the shared cell, and ApplyRules runs without a move.
        gAvatarX = c.x;
        gAvatarY = c.y;
        EXPECT_EQ(ApplyRules(), Flow::kContinue) << "level " << c.level;
        EXPECT_EQ(gLives, c.livesAfter) << "level " << c.level;
        EXPECT_EQ(gSpotX[c.spotA], kOffBoard) << "level " << c.level;
        EXPECT_EQ(gSpotX[c.spotB], kOffBoard) << "level " << c.level;
    }
}

// Level 4's home is at (21, 200). A block at y = 181 does not touch it. At y = 201 it does: lives
// go 9 → 12 and the block is removed and made inactive.
TEST(LevelSetup, FourHasItsHomeOnePixelAboveTheBottomRow) {
    ScriptedCommands commands;
    gControlMode = kButtonControl;
    gLevel = 4;
    StartLevel();
    gAvatarX = 141;  // a cell with no spot
    gAvatarY = 21;
    gBlockX[1] = 21;
    gBlockY[1] = 181;  // the row above the home: no touch
    EXPECT_EQ(ApplyRules(), Flow::kContinue);
    EXPECT_EQ(gLives, 9);
    gBlockY[1] = 201;  // the bottom row in column 21 touches it
    EXPECT_EQ(ApplyRules(), Flow::kContinue);
    EXPECT_EQ(gLives, 12);
    EXPECT_EQ(gBlockX[1], kOffBoard);
    EXPECT_EQ(gBlockActive[1], 0);
}

// In every listed case the sprite slot is 10 plus the value, for example value 4 → slot 14. That
// matches the "sprite 4.bmp 14" load in game_flow_test.
TEST(LevelSetup, SpotValuesFollowTheirNumbers) {
    struct {
        int spot, value, sprite;
    } const cases[] = {{1, 1, 11}, {6, 1, 11}, {7, 4, 14}, {8, 4, 14}, {9, 1, 11}, {10, 3, 13},
                       {11, 3, 13}, {12, 4, 14}, {16, 4, 14}, {17, 2, 12}, {19, 2, 12}, {20, 1, 11},
                       {35, 1, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(SpotValue(c.spot), c.value) << "spot " << c.spot;
        EXPECT_EQ(SpotSprite(c.spot), c.sprite) << "spot " << c.spot;
    }
}

}  // namespace
