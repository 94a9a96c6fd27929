// Title sequence, menu and help screens (see title_menu.h). The menu runs in ticks of ten frames
// and looks at the keys once per tick. Leans on the game commands, the touch direction of the
// moves and the code screen.
#include "game/title_menu.h"

#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/game_strings.h"
#include "game/level_code.h"
#include "game/moves.h"

namespace {

constexpr double kSelectorX = 75;
constexpr int kTicksFrames = 10;

void ShowTitleSequence() {
    GameCommands& commands = Commands();
    commands.LoadSprite("logo.png", kLogoSprite);
    commands.LoadSprite("select.bmp", kSelectorSprite);
    commands.LoadSprite("gp2x-f200-quorbel-compo.png", kSplashSprite);

    commands.DrawSpriteAt(kSplashSprite, 0, 0);
    commands.FinishFrame();
    commands.WaitForKey();

    commands.DrawSpriteAt(kLogoSprite, 0, 36);
    commands.DrawTextAt("Press Start", 100, 210);
    commands.DrawTextAt("v0.7", 280, 230);
    commands.DrawTextAt("Velmora Presents", 50, 10);
    commands.FinishFrame();
    commands.WaitForKey();

    gDeviceName = commands.QueryPlatform("DEVICE");
    commands.DrawTextAt(gDeviceName, 70, 70);
    // Exact, case-sensitive: a desktop counts as an F200 (it has a mouse for the stylus).
    if ((gDeviceName == "F200") != 0 || (gDeviceName == "DESKTOP") != 0) {
        commands.DrawTextAt("F200 detected - touch controls enabled", 30, 100);
        gControlMode = kTouchControl;
    } else {
        commands.DrawTextAt("F100 detected - touch controls disabled", 30, 100);
        gControlMode = kButtonControl;
    }
    commands.FinishFrame();
    WaitForPlayer();

    commands.PlayMusic("BH9TH.mp3");
}

void AdjustMenuVolume() {
    GameCommands& commands = Commands();
    if (commands.IsKeyDown(kKeyVolumeDown) && gVolume > 0) gVolume -= 0.01;
    if (commands.IsKeyDown(kKeyVolumeUp) && gVolume < 1) gVolume += 0.01;
    commands.SetMusicVolume(gVolume);
}

void DrawMenuFrame() {
    GameCommands& commands = Commands();
    commands.DrawSpriteAt(kLogoSprite, 0, 0);
    commands.DrawSpriteAt(kSelectorSprite, kSelectorX, gSelectorY);
    if (gLevel == 1) {
        commands.DrawTextAt("New Game", 112, 175);
    } else if (gLevel > 1) {
        commands.DrawTextAt("Continue Game", 99, 175);
    }
    commands.DrawTextAt("Instructions", 100, 190);
    commands.DrawTextAt("Quit", 122, 205);
    commands.DrawTextAt("Level Select", 100, 220);
    if (gControlMode == kTouchControl) UpdateTouchDirection();
    commands.DrawSpriteAt(kCursorSprite, gPointerX, gPointerY);
    commands.FinishFrame();
    gMenuFrames += 1;
}

// One menu tick: volume, ten frames, then stick up or down. True when the stick moved the
// choice (the next tick follows at once, without the rest of the checks).
bool RunMenuTick() {
    GameCommands& commands = Commands();
    AdjustMenuVolume();
    gMenuFrames = 0;
    static const double selectorRows[] = {174, 189, 204, 219};
    if (gMenuChoice >= 1 && gMenuChoice <= 4) {
        gSelectorY = selectorRows[static_cast<int>(gMenuChoice) - 1];
    }
    do {
        DrawMenuFrame();
    } while (gMenuFrames < kTicksFrames);
    if (commands.IsKeyDown(kKeyDown)) {
        gMenuChoice += 1;
        if (gMenuChoice == 5) gMenuChoice = 1;
        return true;
    }
    if (commands.IsKeyDown(kKeyUp)) {
        gMenuChoice -= 1;
        if (gMenuChoice == 0) gMenuChoice = 4;
        return true;
    }
    return false;
}

// In touch mode the pointer's height chooses the entry; the borders themselves keep the choice.
void ChooseByPointerHeight() {
    if (gPointerY < 188) {
        gMenuChoice = 1;
    } else if (gPointerY > 188 && gPointerY < 203) {
        gMenuChoice = 2;
    } else if (gPointerY > 203 && gPointerY < 218) {
        gMenuChoice = 3;
    } else if (gPointerY > 218) {
        gMenuChoice = 4;
    }
}

bool MenuConfirmed() {
    GameCommands& commands = Commands();
    if (commands.IsKeyDown(kKeyB)) return true;
    return commands.SpritesOverlapAt(kCursorSprite, gPointerX, gPointerY, kSelectorSprite,
                                     kSelectorX, gSelectorY) &&
           gPointerButton1 == 1;
}

Flow RunMenu() {
    for (;;) {
        if (gMenuStart != 0) return Flow::kPlayLevel;
        while (RunMenuTick()) {
        }
        if (gControlMode == kTouchControl) ChooseByPointerHeight();
        if (!MenuConfirmed()) continue;
        if (gMenuChoice == 1) {
            gMenuStart = 1;
        } else if (gMenuChoice == 2) {
            ShowHelpScreens();
        } else if (gMenuChoice == 3) {
            Commands().EndProgramNormally();
            return Flow::kContinue;  // only when the commands' end returned (a test's stand-in)
        } else if (gMenuChoice == 4) {
            return EnterLevelCode();
        }
    }
}

}  // namespace

void WaitForPlayer() {
    if (gControlMode == kTouchControl) {
        Commands().WaitForPointerPress();
    } else if (gControlMode == kButtonControl) {
        Commands().WaitForKey();
    }
}

void ShowHelpScreens() {
    GameCommands& commands = Commands();
    static const struct {
        const char* file;
        int slot;
    } screens[] = {{"help1.bmp", kHelp1Sprite}, {"help2.bmp", kHelp2Sprite}, {"help3.bmp", kHelp3Sprite}};
    for (const auto& screen : screens) {
        commands.LoadSprite(screen.file, screen.slot);
        commands.DrawSpriteAt(screen.slot, 0, 0);
        commands.FinishFrame();
        WaitForPlayer();
        WaitForPlayer();
    }
}

Flow RunTitleMenu() {
    ShowTitleSequence();
    gMenuStart = 0;
    gMenuChoice = 1;
    return RunMenu();
}
