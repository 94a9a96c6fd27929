// Board drawing: the drawing order, the status column and the touch cursor.
#include <gtest/gtest.h>

#include <vector>

#include "game/board.h"
#include "game/game_state.h"
#include "scripted_commands.h"

namespace {

// Only home, finish, the avatar, blocks 2 and 5 and spot 10 are placed on the board; everything
// else sits at kOffBoard.
TEST(Board, DrawsEverythingInOrderThenTheStatusColumn) {
    ScriptedCommands commands;
    gControlMode = kButtonControl;
    for (int i = 1; i <= kBlockCount; ++i) gBlockX[i] = gBlockY[i] = kOffBoard;
    for (int k = 1; k <= kSpotCount; ++k) gSpotX[k] = gSpotY[k] = kOffBoard;
    gDoorAX = gDoorAY = gDoorBX = gDoorBY = kOffBoard;
    gHomeX = 61, gHomeY = 161, gFinishX = 161, gFinishY = 61, gAvatarX = 101, gAvatarY = 101;
    gBlockX[2] = 41, gBlockY[2] = 101, gBlockActive[2] = 1;
    gBlockX[5] = 81, gBlockY[5] = 81;  // inactive: not drawn
    gSpotX[10] = 41, gSpotY[10] = 61;
    gScore = 3, gLives = 6, gTarget = 11, gVolume = 0.5;

    DrawBoard();

    ASSERT_EQ(commands.FrameCount(), 1);
    const FrameRecord& frame = commands.frames[0];
    std::vector<int> slots;
    for (const DrawnSprite& sprite : frame.sprites) slots.push_back(sprite.slot);
    // Expected order: board, home, finish, a sprite for every spot whether placed or not, both
    // doors, the avatar, then the active blocks only.
    std::vector<int> expected = {kBoardSprite, kHomeSprite, kFinishSprite};
    for (int k = 1; k <= kSpotCount; ++k) expected.push_back(SpotSprite(k));
    expected.insert(expected.end(), {kDoorSprite, kDoorSprite, kAvatarSprite, kBlockSprite});
    EXPECT_EQ(slots, expected) << "no cursor in button mode, one active block";
    // Spots start at index 3, so spot k is sprite 3 + k - 1, and spot 10 is index 12.
    EXPECT_EQ(frame.sprites[3 + 9].x, 41) << "spot 10";
    EXPECT_EQ(frame.sprites.back().x, 41);
    EXPECT_EQ(frame.sprites.back().y, 101);

    EXPECT_TRUE(frame.HasText("Score : 3", 240, 50));
    EXPECT_TRUE(frame.HasText("Lives : 6", 240, 70));
    EXPECT_TRUE(frame.HasText("Target : 11", 240, 90));
    EXPECT_TRUE(frame.HasText("Vol : 50%", 240, 200));
}

// The percent is formatted from gVolume in ten significant digits, so 89.99999999999999 shows as
// 90 and the tiny remainder of 0.5 minus five tenths shows as 0. gVolumePercent is preset to a
// different value each time, to show when it is kept.
TEST(Board, VolumePercentShowsTenDigits) {
    struct {
        double volume, previousPercent;
        const char* text;
    } const cases[] = {
        {0.5, 0, "Vol : 50%"},
        {0.5 + 0.1 + 0.1 + 0.1 + 0.1, 0, "Vol : 90%"},  // 89.99999999999999 in ten digits
        {0.5 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1, 50, "Vol : 0%"},
        {0.05, 37, "Vol : 37%"},  // exactly 0.05 keeps the last value
        {1.0, 0, "Vol : 100%"},
    };
    for (const auto& c : cases) {
        ScriptedCommands commands;
        gVolume = c.volume;
        gVolumePercent = c.previousPercent;
        DrawBoard();
        EXPECT_TRUE(commands.frames[0].HasText(c.text, 240, 200)) << c.text;
    }
}

// The avatar sits at 101,101. Pointers to its right, left, below or above pick that direction's
// cursor, 110,110 gives the down cursor, and 200,200 gives the plain one. The cursor is drawn
// last, exactly at the pointer.
TEST(Board, TouchModeDrawsTheCursorOfTheDirection) {
    struct {
        double px, py;
        int cursor;
    } const cases[] = {
        {150, 110, kCursorRightSprite}, {30, 110, kCursorLeftSprite}, {110, 180, kCursorDownSprite},
        {110, 30, kCursorUpSprite},     {110, 110, kCursorDownSprite}, {200, 200, kCursorSprite},
    };
    for (const auto& c : cases) {
        ScriptedCommands commands;
        gControlMode = kTouchControl;
        gAvatarX = gAvatarY = 101;
        commands.pointerX = c.px, commands.pointerY = c.py;
        DrawBoard();
        const DrawnSprite& cursor = commands.frames[0].sprites.back();
        EXPECT_EQ(cursor.slot, c.cursor) << c.px << "," << c.py;
        EXPECT_EQ(cursor.x, c.px);
        EXPECT_EQ(cursor.y, c.py);
        EXPECT_EQ(gTouchDirection, 0) << "lasts one frame";
    }
}

}  // namespace
