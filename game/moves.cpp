// Moves, pushing, wrap-around and teleport doors (see moves.h). A step is 20 pixels at once;
// every touch between things is the engine's pixel-exact sprite overlap.
#include "game/moves.h"

#include "game/board.h"
#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/rules.h"

namespace {

// One step is one cell of the board: the avatar jumps 20 pixels at once, and the frames that
// follow only run the rules and draw.
constexpr double kStep = 20;
// Frames run after each step. The countdown starts at 15 and is lowered before each test, so the
// loop below runs 15 times (14 down to 0).
constexpr double kStepFrames = 15;

// Pushes every block under the avatar one step on; the cell beyond is not looked at.
void PushBlocks(double dx, double dy) {
    GameCommands& commands = Commands();
    // Block slots run from 1 to kBlockCount. Inactive blocks are not skipped here, so only their
    // position keeps them from being pushed.
    for (int i = 1; i <= kBlockCount; ++i) {
        if (commands.SpritesOverlapAt(kAvatarSprite, gAvatarX, gAvatarY, kBlockSprite, gBlockX[i],
                                      gBlockY[i])) {
            gBlockX[i] += dx;
            gBlockY[i] += dy;
        }
    }
}

// Moves the avatar first and pushes afterwards, so the overlap is tested at the avatar's new cell.
// Each frame runs ApplyRules, and then WrapAndTeleport, which ends in ApplyRules too; the first
// flow other than kContinue ends the step.
Flow StepAvatar(double dx, double dy) {
    gAvatarX += dx;
    gAvatarY += dy;
    PushBlocks(dx, dy);
    gCountdown = kStepFrames;
    do {
        gCountdown -= 1;
        Flow flow = ApplyRules();
        if (flow != Flow::kContinue) return flow;
        flow = WrapAndTeleport();
        if (flow != Flow::kContinue) return flow;
        // Pushes again after each wrap or teleport, since the avatar may now lie on a block; that
        // block moves in this step's direction.
        PushBlocks(dx, dy);
        DrawBoard();
    } while (gCountdown > 0);
    return Flow::kContinue;
}

// The bounds are not symmetric. Leaving right (x 221) lands at 21, and leaving left (x 0) lands at
// 201; y works the same way.
void WrapPosition(double& x, double& y) {
    if (x > 220) x = 21;
    if (x < 20) x = 201;
    if (y > 220) y = 21;
    if (y < 20) y = 201;
}

}  // namespace

// The row and column are the avatar's 20-pixel cell, with borders excluded. Later tests override
// earlier ones, so a pointer inside the cell ends as 2 or 1. When the pointer is in neither the
// row nor the column, the previous direction stays.
void UpdateTouchDirection() {
    Commands().ReadPointer(&gPointerX, &gPointerY, &gPointerButton1, &gPointerButton2);
    const double ax = gAvatarX, ay = gAvatarY, px = gPointerX, py = gPointerY;
    const bool inRow = ay < py && py < ay + 20;
    const bool inColumn = ax < px && px < ax + 20;
    if (px > ax && inRow) gTouchDirection = 4;
    if (px < ax && inRow) gTouchDirection = 3;
    if (py > ay && inColumn) gTouchDirection = 2;
    if (py < ay && inColumn) gTouchDirection = 1;
    // Releasing the button clears the move. While it is held, gTouchMove keeps its direction, so
    // each call of HandleMove steps again.
    if (gPointerButton1 == 0) gTouchMove = 0;
    if (gPointerButton1 == 1 && gTouchDirection >= 1 && gTouchDirection <= 4 &&
        gTouchDirection == static_cast<int>(gTouchDirection)) {
        gTouchMove = gTouchDirection;
    }
}

Flow HandleMove() {
    GameCommands& commands = Commands();
    UpdateTouchDirection();
    // Volume changes by 0.1 for each call while a key is held, and only while it is above 0.1 or
    // below 0.9.
    if (commands.IsKeyDown(kKeyVolumeDown) && gVolume > 0.1) gVolume -= 0.1;
    if (commands.IsKeyDown(kKeyVolumeUp) && gVolume < 0.9) gVolume += 0.1;
    commands.SetMusicVolume(gVolume);

    // The touch values match UpdateTouchDirection: 1 is up, 2 down, 3 left and 4 right.
    static const struct {
        int stickKey, buttonKey;
        double touch, dx, dy;
    } directions[] = {
        {kKeyDown, kKeyX, 2, 0, kStep},
        {kKeyUp, kKeyY, 1, 0, -kStep},
        {kKeyLeft, kKeyA, 3, -kStep, 0},
        {kKeyRight, kKeyB, 4, kStep, 0},
    };
    // Every matching direction steps in the same call, so holding down and right makes two steps.
    for (const auto& direction : directions) {
        // Looked at with the input of this moment, after any step before it.
        if (commands.IsKeyDown(direction.stickKey) || commands.IsKeyDown(direction.buttonKey) ||
            gTouchMove == direction.touch) {
            const Flow flow = StepAvatar(direction.dx, direction.dy);
            if (flow != Flow::kContinue) return flow;
        }
    }
    return Flow::kContinue;
}

Flow WrapAndTeleport() {
    for (int i = 1; i <= kBlockCount; ++i) {
        if (gBlockActive[i] == 1) WrapPosition(gBlockX[i], gBlockY[i]);
    }
    WrapPosition(gAvatarX, gAvatarY);
    GameCommands& commands = Commands();
    // The else keeps it to one door jump per call: door A is tested first, and B only when A was
    // not touched.
    if (commands.SpritesOverlapAt(kAvatarSprite, gAvatarX, gAvatarY, kDoorSprite, gDoorAX, gDoorAY)) {
        gAvatarX = gDoorBX;
        gAvatarY = gDoorBY;
    } else if (commands.SpritesOverlapAt(kAvatarSprite, gAvatarX, gAvatarY, kDoorSprite, gDoorBX,
                                         gDoorBY)) {
        gAvatarX = gDoorAX;
        gAvatarY = gDoorAY;
    }
    return ApplyRules();
}
