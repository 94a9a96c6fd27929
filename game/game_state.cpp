// The game's global numbers and the spot table (see game_state.h).
#include "game/game_state.h"

#include <algorithm>
#include <iterator>

// These start values are the same ones ResetGameState restores.
double gLevel = 1;
double gLives = 0;
double gScore = 0;
double gTarget = 0;
double gPlaying = 0;
double gControlMode = 0;
double gVolume = 0.5;
double gVolumePercent = 0;
double gPointerX = 400, gPointerY = 400, gPointerButton1 = 0, gPointerButton2 = 0;
double gTouchDirection = 0;
double gTouchMove = 0;
double gAvatarX = 0, gAvatarY = 0;
// Each array has one slot more than its count so entries are numbered from 1; index 0 is never
// placed. Static storage starts every entry at zero.
double gBlockX[kBlockCount + 1], gBlockY[kBlockCount + 1], gBlockActive[kBlockCount + 1];
double gSpotX[kSpotCount + 1], gSpotY[kSpotCount + 1];
double gHomeX = 0, gHomeY = 0;
double gFinishX = 0, gFinishY = 0;
double gDoorAX = 0, gDoorAY = 0, gDoorBX = 0, gDoorBY = 0;
double gCountdown = 0;
double gMenuChoice = 0, gMenuStart = 0, gMenuFrames = 0, gSelectorY = 0;
double gCodeStage = 0, gLetterIndex = 0, gRepeatDelay = 0;

void ResetGameState() {
    gLevel = 1;
    gLives = gScore = gTarget = gPlaying = gControlMode = 0;
    gVolume = 0.5;
    gVolumePercent = 0;
    gPointerX = gPointerY = 400;
    gPointerButton1 = gPointerButton2 = gTouchDirection = gTouchMove = 0;
    gAvatarX = gAvatarY = 0;
    // std::fill covers the whole array, so index 0 is cleared as well.
    std::fill(std::begin(gBlockX), std::end(gBlockX), 0.0);
    std::fill(std::begin(gBlockY), std::end(gBlockY), 0.0);
    std::fill(std::begin(gBlockActive), std::end(gBlockActive), 0.0);
    std::fill(std::begin(gSpotX), std::end(gSpotX), 0.0);
    std::fill(std::begin(gSpotY), std::end(gSpotY), 0.0);
    gHomeX = gHomeY = gFinishX = gFinishY = 0;
    gDoorAX = gDoorAY = gDoorBX = gDoorBY = 0;
    gCountdown = gMenuChoice = gMenuStart = gMenuFrames = gSelectorY = 0;
    gCodeStage = gLetterIndex = gRepeatDelay = 0;
}

// Spots 7, 8 and 12 to 16 are worth 4; 10 and 11 are worth 3; 17 to 19 are worth 2. Every other
// number, including numbers outside 1..35, is worth 1.
int SpotValue(int spot) {
    if (spot == 7 || spot == 8 || (spot >= 12 && spot <= 16)) return 4;
    if (spot == 10 || spot == 11) return 3;
    if (spot >= 17 && spot <= 19) return 2;
    return 1;  // 1..6, 9, 20..35
}

// Picks one of the four spot sprites by value. Spot 13 is worth 4, which gives 11 + 4 - 1 = 14.
int SpotSprite(int spot) { return kSpotSprite1 + SpotValue(spot) - 1; }
