// DrawBoard (see board.h). Things at (500, 500) are drawn off the screen and not seen.
#include "game/board.h"

#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/moves.h"

namespace {

// Builds the label followed by the number, through BasicString's += for a double; each line of the
// status column is made this way.
BasicString StatusLine(const char* label, double value) {
    BasicString line(label);
    line += value;
    return line;
}

// Reads the pointer into the shared globals, then draws one cursor sprite there, chosen by
// gTouchDirection: 0 is the plain cursor and 1 to 4 are the up, down, left and right arrows. Any
// other value, a fraction included, draws no cursor.
void DrawTouchCursor() {
    GameCommands& commands = Commands();
    commands.ReadPointer(&gPointerX, &gPointerY, &gPointerButton1, &gPointerButton2);
    static const int cursors[] = {kCursorSprite, kCursorUpSprite, kCursorDownSprite,
                                  kCursorLeftSprite, kCursorRightSprite};
    for (int direction = 0; direction <= 4; ++direction) {
        if (gTouchDirection == direction) {
            commands.DrawSpriteAt(cursors[direction], gPointerX, gPointerY);
            return;
        }
    }
}

}  // namespace

void DrawBoard() {
    GameCommands& commands = Commands();
    UpdateTouchDirection();
    // The draw order decides what covers what: the board first, then home, finish, spots, doors,
    // avatar and blocks, with the cursor last and on top.
    commands.DrawSpriteAt(kBoardSprite, 0, 0);
    commands.DrawSpriteAt(kHomeSprite, gHomeX, gHomeY);
    commands.DrawSpriteAt(kFinishSprite, gFinishX, gFinishY);
    for (int k = 1; k <= kSpotCount; ++k) commands.DrawSpriteAt(SpotSprite(k), gSpotX[k], gSpotY[k]);
    commands.DrawSpriteAt(kDoorSprite, gDoorAX, gDoorAY);
    commands.DrawSpriteAt(kDoorSprite, gDoorBX, gDoorBY);
    commands.DrawSpriteAt(kAvatarSprite, gAvatarX, gAvatarY);
    for (int i = 1; i <= kBlockCount; ++i) {
        // Only a block whose flag is exactly 1 is drawn. An inactive block keeps its position but
        // is not seen.
        if (gBlockActive[i] == 1) commands.DrawSpriteAt(kBlockSprite, gBlockX[i], gBlockY[i]);
    }
    if (gControlMode == kTouchControl) DrawTouchCursor();

    // gVolume 0.5 gives 50. At exactly 0.05 neither branch runs, so the previous percent stays.
    if (gVolume > 0.05) {
        gVolumePercent = gVolume * 100;
    } else if (gVolume < 0.05) {
        gVolumePercent = 0;
    }
    commands.DrawTextAt(StatusLine("Score : ", gScore), 240, 50);
    commands.DrawTextAt(StatusLine("Lives : ", gLives), 240, 70);
    commands.DrawTextAt(StatusLine("Target : ", gTarget), 240, 90);
    BasicString volume = StatusLine("Vol : ", gVolumePercent);
    volume += "%";
    commands.DrawTextAt(volume, 240, 200);
    commands.FinishFrame();
    // The direction is cleared after the frame, so an arrow cursor shows on one frame only unless
    // the direction is set again.
    gTouchDirection = 0;
}
