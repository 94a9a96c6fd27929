// The rules (see rules.h). Every touch is the engine's pixel-exact sprite overlap.
#include "game/rules.h"

#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/level_setup.h"
#include "game/title_menu.h"

namespace {

// Each pair i < j is tested once. A pair counts only when both blocks are active, so blocks
// already taken home never count as stacked.
bool FindStackedBlocks() {
    GameCommands& commands = Commands();
    for (int i = 1; i < kBlockCount; ++i) {
        for (int j = i + 1; j <= kBlockCount; ++j) {
            if (commands.SpritesOverlapAt(kBlockSprite, gBlockX[i], gBlockY[i], kBlockSprite,
                                          gBlockX[j], gBlockY[j]) &&
                gBlockActive[i] == 1 && gBlockActive[j] == 1) {
                return true;
            }
        }
    }
    return false;
}

// Shows the message, waits twice, then restarts through StartLevel and returns its flow. That flow
// is kTitle when StartLevel reached the level-8 screen.
Flow RestartForStackedBlocks() {
    GameCommands& commands = Commands();
    commands.ClearBackBuffer();
    commands.DrawTextAt("Sorry Health and Saftey says", 20, 70);
    commands.DrawTextAt("you can't stack boxes. Not", 20, 80);
    commands.DrawTextAt("even having Boxhop will", 20, 90);
    commands.DrawTextAt("get you out of this one!", 20, 100);
    commands.FinishFrame();
    WaitForPlayer();
    WaitForPlayer();
    return StartLevel();
}

// Takes at most one block per pass, since it returns after the first block found on home. The
// block is moved off the board and made inactive, so it is no longer wrapped or counted as
// stacked.
void TakeBlockHome() {
    GameCommands& commands = Commands();
    for (int i = 1; i <= kBlockCount; ++i) {
        if (commands.SpritesOverlapAt(kBlockSprite, gBlockX[i], gBlockY[i], kHomeSprite, gHomeX,
                                      gHomeY)) {
            gLives += 3;
            gBlockX[i] = gBlockY[i] = kOffBoard;
            gBlockActive[i] = 0;
            return;
        }
    }
}

// Every spot under the avatar is taken in the same pass. For a spot of value 2 with 5 lives and
// score 0, lives become 3 and score 2. Moving the spot off the board keeps it from being taken
// twice.
void TakeSpots() {
    GameCommands& commands = Commands();
    for (int k = 1; k <= kSpotCount; ++k) {
        if (commands.SpritesOverlapAt(kAvatarSprite, gAvatarX, gAvatarY, SpotSprite(k), gSpotX[k],
                                      gSpotY[k])) {
            gLives -= SpotValue(k);
            gScore += SpotValue(k);
            gSpotX[k] = gSpotY[k] = kOffBoard;
        }
    }
}

// A screen with one message, then a wait.
void ShowMessage(const char* text) {
    GameCommands& commands = Commands();
    commands.ClearBackBuffer();
    commands.DrawTextAt(text, 100, 100);
}

}  // namespace

Flow ApplyRules() {
    // When the restart returns kContinue, the rest of this pass runs on the fresh level.
    if (FindStackedBlocks()) {
        const Flow flow = RestartForStackedBlocks();
        if (flow != Flow::kContinue) return flow;
    }
    TakeBlockHome();
    TakeSpots();
    GameCommands& commands = Commands();
    // This check comes after the spots, so a spot that drops lives below 1 ends the game even on
    // the finish.
    if (gLives < 1) {
        ShowMessage("Game Over");
        commands.FinishFrame();
        WaitForPlayer();
        return Flow::kTitle;
    }
    // Needs a score of at least the target in whole numbers. With target 10 and score 10, 9 < 10
    // holds.
    if (gTarget - 1 < gScore &&
        commands.SpritesOverlapAt(kAvatarSprite, gAvatarX, gAvatarY, kFinishSprite, gFinishX, gFinishY)) {
        ShowMessage("Level Complete!");
        gLevel += 1;
        commands.FinishFrame();
        WaitForPlayer();
        // Clears gPlaying and answers kPlayLevel, so the caller starts gLevel, which was just
        // raised.
        gPlaying = 0;
        return Flow::kPlayLevel;
    }
    return Flow::kContinue;
}
