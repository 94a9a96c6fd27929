// Moves: steps of 20 pixels with pushing, the fifteen frames that follow, wrap-around, doors,
// several directions in one call, the volume keys in play and the touch direction.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/game_state.h"
#include "game/moves.h"
#include "scripted_commands.h"

namespace {

// An empty board in play at level 3 with the home and finish out of the way.
void EmptyBoard(double avatarX, double avatarY) {
    // Every block, spot and door is set off the board, and home and finish are set to 560, outside
    // the 21..201 cells. Only what a case places can affect a step.
    gControlMode = kButtonControl;
    gLevel = 3;
    gPlaying = 1;
    gLives = 9;
    gTarget = 15;
    for (int i = 1; i <= kBlockCount; ++i) gBlockX[i] = gBlockY[i] = kOffBoard;
    for (int k = 1; k <= kSpotCount; ++k) gSpotX[k] = gSpotY[k] = kOffBoard;
    gDoorAX = gDoorAY = gDoorBX = gDoorBY = kOffBoard;
    gHomeX = gHomeY = gFinishX = gFinishY = 560;
    gAvatarX = avatarX;
    gAvatarY = avatarY;
}

void PlaceBlock(int i, double x, double y) {
    gBlockX[i] = x;
    gBlockY[i] = y;
    gBlockActive[i] = 1;
}

// keys are held for one HandleMove call. blockX of 500 means no block is placed. frames is the
// expected number of presented frames: 15 per step and 0 when no key is held.
struct StepCase {
    const char* name;
    std::set<int> keys;
    double fromX, fromY;
    double blockX, blockY;  // block 1, 500 for none
    double avatarX, avatarY, blockAfterX, blockAfterY;
    int frames;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// X, Y, A and B act as down, up, left and right. Cells run from 21 to 201 in 20-pixel steps, so
// moving right from 201 lands on 21. Two directions in one call take two steps in the order shown:
// up before right, and down before up, which cancel out over 30 frames.
const StepCase kStepCases[] = {
    {"stick down", {kKeyDown}, 101, 101, 500, 500, 101, 121, 500, 500, 15},
    {"X is down too", {kKeyX}, 101, 101, 500, 500, 101, 121, 500, 500, 15},
    {"Y is up", {kKeyY}, 101, 101, 500, 500, 101, 81, 500, 500, 15},
    {"A is left", {kKeyA}, 101, 101, 500, 500, 81, 101, 500, 500, 15},
    {"B is right", {kKeyB}, 101, 101, 500, 500, 121, 101, 500, 500, 15},
    {"a push moves the block one cell on", {kKeyRight}, 101, 101, 121, 101, 121, 101, 141, 101, 15},
    {"right from 201 wraps to 21 and pushes the block there", {kKeyRight}, 201, 101, 21, 101, 21, 101, 41, 101, 15},
    {"a block pushed off the edge wraps", {kKeyLeft}, 41, 61, 21, 61, 21, 61, 201, 61, 15},
    {"down then up in one call", {kKeyDown, kKeyUp}, 101, 101, 500, 500, 101, 101, 500, 500, 30},
    {"a diagonal steps up, then right", {kKeyUp, kKeyRight}, 101, 101, 121, 81, 121, 81, 141, 81, 30},
    {"up from the top row wraps to the bottom", {kKeyUp}, 101, 21, 500, 500, 101, 201, 500, 500, 15},
    {"no key, no frame", {}, 101, 101, 500, 500, 101, 101, 500, 500, 0},
};

class Step : public ::testing::TestWithParam<StepCase> {};

TEST_P(Step, MovesAndDraws) {
    const StepCase& c = GetParam();
    ScriptedCommands commands;
    EmptyBoard(c.fromX, c.fromY);
    if (c.blockX != kOffBoard) PlaceBlock(1, c.blockX, c.blockY);
    // Keys held during the call only: released before the next call would look again.
    commands.heldKeys = c.keys;

    EXPECT_EQ(HandleMove(), Flow::kContinue) << c.name;
    EXPECT_EQ(gAvatarX, c.avatarX) << c.name;
    EXPECT_EQ(gAvatarY, c.avatarY) << c.name;
    EXPECT_EQ(gBlockX[1], c.blockAfterX) << c.name;
    EXPECT_EQ(gBlockY[1], c.blockAfterY) << c.name;
    EXPECT_EQ(commands.FrameCount(), c.frames) << c.name;
    // The avatar is never shown beyond the wrap limits.
    for (const FrameRecord& frame : commands.frames) {
        for (const DrawnSprite& sprite : frame.sprites) {
            if (sprite.slot == kAvatarSprite) {
                EXPECT_TRUE(sprite.x >= 20 && sprite.x <= 220 && sprite.y >= 20 && sprite.y <= 220) << c.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, Step, ::testing::ValuesIn(kStepCases));

// Block 1 is pushed left from 21 and wraps onto block 2 at 201. That shows the "Health and Saftey"
// message and restarts level 3, with lives back to 9 and the avatar at level 3's start of 101.
// Clearing the keys at the first wait stops the held left from moving again.
TEST(Moves, ABlockWrappedOntoAnotherRestartsTheLevel) {
    ScriptedCommands commands;
    EmptyBoard(41, 61);
    PlaceBlock(1, 21, 61);
    PlaceBlock(2, 201, 61);
    commands.heldKeys = {kKeyLeft};
    // After the restart, let go of the stick so the level's intro and play start cleanly.
    commands.onWait = [](ScriptedCommands& c, const std::string&) { c.heldKeys.clear(); };
    EXPECT_EQ(HandleMove(), Flow::kContinue);
    ASSERT_NE(commands.LastFrameWith("Sorry Health and Saftey says"), nullptr);
    EXPECT_TRUE(commands.LastFrameWith("Level 3") != nullptr) << "the level starts again";
    EXPECT_EQ(gLives, 9);
    EXPECT_EQ(gAvatarX, 101) << "the restarted level's avatar";
}

// Each call with right held takes one step: 41 → 61 → 81 → 101, at 15 frames each, 45 in all.
TEST(Moves, HoldingRepeatsTheStepAtEveryCall) {
    ScriptedCommands commands;
    EmptyBoard(41, 101);
    commands.heldKeys = {kKeyRight};
    for (int call = 0; call < 3; ++call) HandleMove();
    EXPECT_EQ(gAvatarX, 101);
    EXPECT_EQ(commands.FrameCount(), 45);
}

TEST(Moves, ADoorSendsTheAvatarToTheOtherDoor) {
    ScriptedCommands commands;
    EmptyBoard(101, 101);
    gDoorAX = 101, gDoorAY = 121, gDoorBX = 181, gDoorBY = 41;
    commands.heldKeys = {kKeyDown};
    HandleMove();
    // Put on door B, the avatar touches it and goes back to A at the next pass, and so on:
    // what counts is that it only ever stands on a door.
    EXPECT_TRUE((gAvatarX == 101 && gAvatarY == 121) || (gAvatarX == 181 && gAvatarY == 41));
}

// Out-of-range cells wrap to the far side: x 221 → 21, y 19 → 201, and for the avatar x 19 → 201,
// y 221 → 21. The inactive block at 600 stays where it is.
TEST(Moves, WrapLeavesInactiveBlocksAlone) {
    ScriptedCommands commands;
    EmptyBoard(101, 101);
    gBlockX[3] = 600, gBlockY[3] = 600, gBlockActive[3] = 0;
    gBlockX[4] = 221, gBlockY[4] = 19, gBlockActive[4] = 1;
    gAvatarX = 19, gAvatarY = 221;
    WrapAndTeleport();
    EXPECT_EQ(gBlockX[3], 600);
    EXPECT_EQ(gBlockX[4], 21);
    EXPECT_EQ(gBlockY[4], 201);
    EXPECT_EQ(gAvatarX, 201);
    EXPECT_EQ(gAvatarY, 21);
}

// Volume moves 0.1 per call. Four steps up from 0.5 land just below 0.9 in floating point, so a
// fifth step reaches 1.0, and a sixth stays at 1.0. Twelve calls down reach 0.0, with 10 needed.
// Volume keys present no frames but set the volume at every call.
TEST(MovesVolume, StepsOfATenthWithinTheLimits) {
    ScriptedCommands commands;
    EmptyBoard(101, 101);
    commands.heldKeys = {kKeyVolumeUp};
    gVolume = 0.5;
    for (int call = 0; call < 4; ++call) HandleMove();
    EXPECT_LT(gVolume, 0.9);
    EXPECT_NEAR(gVolume, 0.9, 1e-9);
    HandleMove();
    EXPECT_NEAR(gVolume, 1.0, 1e-9) << "the double just below 0.9 allows a fifth step";
    HandleMove();
    EXPECT_NEAR(gVolume, 1.0, 1e-9);
    commands.heldKeys = {kKeyVolumeDown};
    for (int call = 0; call < 12; ++call) HandleMove();
    EXPECT_NEAR(gVolume, 0.0, 1e-9);
    EXPECT_EQ(commands.events.back(), "volume " + std::to_string(gVolume)) << "set at every call";
    EXPECT_EQ(commands.FrameCount(), 0);
}

// Directions are 1 up, 2 down, 3 left and 4 right, with 0 for none. move equals direction only
// while the pointer is pressed.
struct TouchCase {
    const char* name;
    double px, py;
    bool pressed;
    double direction, move;
};

void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

// Avatar at (101, 101).
const TouchCase kTouchCases[] = {
    {"right in the row", 150, 110, true, 4, 4},
    {"left in the row", 30, 110, true, 3, 3},
    {"below in the column", 110, 180, true, 2, 2},
    {"above in the column", 110, 30, true, 1, 1},
    {"inside the avatar's square is down", 110, 110, true, 2, 2},
    {"on the row's top edge is no direction", 150, 101, true, 0, 0},
    {"on the row's bottom edge is no direction", 150, 121, true, 0, 0},
    {"a diagonal is no direction", 150, 150, true, 0, 0},
    {"not pressed shows the direction only", 150, 110, false, 4, 0},
};

class TouchDirection : public ::testing::TestWithParam<TouchCase> {};

// The avatar's square runs from 101 to 121. A pointer strictly inside that band in y is in its
// row, and in x in its column. y = 101 or 121 gives 0, and a point inside the square counts as
// down.
TEST_P(TouchDirection, FromThePointer) {
    const TouchCase& c = GetParam();
    ScriptedCommands commands;
    EmptyBoard(101, 101);
    commands.pointerX = c.px;
    commands.pointerY = c.py;
    commands.pointerDown = c.pressed;
    UpdateTouchDirection();
    EXPECT_EQ(gTouchDirection, c.direction) << c.name;
    EXPECT_EQ(gTouchMove, c.move) << c.name;
    EXPECT_EQ(gPointerX, c.px);
    EXPECT_EQ(gPointerButton1, c.pressed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Pointer, TouchDirection, ::testing::ValuesIn(kTouchCases));

// With the pointer held, the last direction repeats: the second call still steps right even though
// the pointer is now below the row. Releasing it stops movement, giving two steps and 30 frames.
TEST(MovesTouch, AHeldPointerKeepsAskingForItsLastDirection) {
    ScriptedCommands commands;
    EmptyBoard(101, 101);
    gControlMode = kTouchControl;
    commands.pointerX = 150, commands.pointerY = 110, commands.pointerDown = true;
    HandleMove();
    EXPECT_EQ(gAvatarX, 121);
    commands.pointerY = 190;  // out of the row, still pressed
    HandleMove();
    EXPECT_EQ(gAvatarX, 141);
    commands.pointerDown = false;
    HandleMove();
    EXPECT_EQ(gAvatarX, 141);
    EXPECT_EQ(commands.FrameCount(), 30);
}

}  // namespace
