// The game's state: global numbers of the language (doubles), as the program keeps them, the
// fixed values and sprites of the spots, and the sprite slots and key codes the game uses.
// Positions are the top-left pixel of a sprite; 500 means off the board.
#pragma once

constexpr int kBlockCount = 7;   // blocks 1..7 (index 0 unused)
constexpr int kSpotCount = 35;   // spots 1..35 (index 0 unused)
constexpr double kOffBoard = 500;

constexpr double kButtonControl = 1;  // gControlMode values
constexpr double kTouchControl = 2;

extern double gLevel;
extern double gLives;
extern double gScore;
extern double gTarget;
extern double gPlaying;
extern double gControlMode;
extern double gVolume;
extern double gVolumePercent;
extern double gPointerX, gPointerY, gPointerButton1, gPointerButton2;
extern double gTouchDirection;  // 0 none, 1 up, 2 down, 3 left, 4 right
extern double gTouchMove;
extern double gAvatarX, gAvatarY;
extern double gBlockX[kBlockCount + 1], gBlockY[kBlockCount + 1], gBlockActive[kBlockCount + 1];
extern double gSpotX[kSpotCount + 1], gSpotY[kSpotCount + 1];
extern double gHomeX, gHomeY;
extern double gFinishX, gFinishY;
extern double gDoorAX, gDoorAY, gDoorBX, gDoorBY;
extern double gCountdown;
extern double gMenuChoice, gMenuStart, gMenuFrames, gSelectorY;
extern double gCodeStage, gLetterIndex, gRepeatDelay;

// Puts every number back to its program-start value (the tests start each case from there).
void ResetGameState();

// A spot's value (the score it gives and the lives it takes) and the sprite slot that shows it.
int SpotValue(int spot);
int SpotSprite(int spot);

// Sprite slots.
enum SpriteSlot : int {
    kBoardSprite = 0, kAvatarSprite = 1, kBlockSprite = 2, kHomeSprite = 3, kFinishSprite = 4,
    kSpareBlockSprite = 5, kDoorSprite = 6, kCursorSprite = 7,
    kSpotSprite1 = 11,  // 11..14: spots of value 1..4
    kCursorUpSprite = 198, kCursorDownSprite = 199, kCursorLeftSprite = 200,
    kCursorRightSprite = 201,
    kLogoSprite = 100, kSelectorSprite = 97, kSplashSprite = 89,
    kHelp1Sprite = 98, kHelp2Sprite = 77, kHelp3Sprite = 76,
};

// Key codes (PC scan codes, mapped by the engine onto the GP2X controls).
enum KeyCode : int {
    kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205,
    kKeyY = 58, kKeyX = 29, kKeyA = 44, kKeyB = 45,
    kKeyVolumeUp = 201, kKeyVolumeDown = 209,
};
