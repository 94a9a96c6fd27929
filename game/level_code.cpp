// EnterLevelCode (see level_code.h). Letters are picked from gLetters ("A".."Z"); a change of
// letter waits 10 frames before the next, and that delay carries over from letter to letter.
#include "game/level_code.h"

#include "game/game_commands.h"
#include "game/game_state.h"
#include "game/game_strings.h"
#include "game/title_menu.h"

namespace {

// The number of frames between two letter changes while up or down is held.
constexpr double kRepeatFrames = 10;
// The number of frames waited after a letter is confirmed, before the next letter is chosen.
constexpr double kPauseFrames = 20;
constexpr double kFirstLetter = 1;  // B

// A code of three capital letters, the level it unlocks, and the line shown when it matches.
struct StoredCode {
    const char* code;
    int level;
    const char* message;
};

// In the order they are compared.
const StoredCode kStoredCodes[] = {
    {"JUT", 2, "Code for Level 2 accepted"}, {"MEV", 3, "Code for Level 3 accepted"},
    {"WIF", 6, "Code for Level 6 accepted"}, {"RAX", 4, "Code for Level 4 accepted"},
    {"GAC", 7, "Code for Level 7 accepted"}, {"TOY", 5, "Code for Level 5 accepted"},
    {"NUD", 8, "Code for Level 8 accepted"},
};

// gLetterIndex must stay within 0..25; the wrap-around in ChooseLetter keeps it there.
const BasicString& CurrentLetter() { return gLetters.At(static_cast<int32_t>(gLetterIndex)); }

void MakeLetters() {
    // Slots 0 to 25 get "A" to "Z", so index 1 is "B".
    gLetters.Dimension(26);
    for (int i = 0; i < 26; ++i) {
        const char letter[2] = {static_cast<char>('A' + i), '\0'};
        gLetters.At(i) = letter;
    }
}

// The letters confirmed so far and the one being chosen, at x 100, 110, 120.
void DrawLetters(int confirmed) {
    GameCommands& commands = Commands();
    const BasicString* letters[] = {&gCodeLetter1, &gCodeLetter2, &gCodeLetter3};
    // With confirmed at 2, the first two letters go at x 100 and 110 and the current letter at
    // 120.
    for (int i = 0; i < confirmed; ++i) commands.DrawTextAt(*letters[i], 100 + 10 * i, 100);
    commands.DrawTextAt(CurrentLetter(), 100 + 10 * confirmed, 100);
}

void ChooseLetter(int confirmed) {
    GameCommands& commands = Commands();
    // Runs one frame per pass until B raises gCodeStage past confirmed. A change sets the delay to
    // 10, and the same pass lowers it to 9, so the next change comes 10 frames later. Up from
    // index 0 wraps to 25, and down from 25 wraps to 0.
    while (gCodeStage == confirmed) {
        if (commands.IsKeyDown(kKeyUp) && gRepeatDelay == 0) {
            gLetterIndex -= 1;
            if (gLetterIndex < 0) gLetterIndex = 25;
            gRepeatDelay = kRepeatFrames;
        } else if (commands.IsKeyDown(kKeyDown) && gRepeatDelay == 0) {
            gLetterIndex += 1;
            if (gLetterIndex == 26) gLetterIndex = 0;
            gRepeatDelay = kRepeatFrames;
        }
        if (gRepeatDelay > 0) gRepeatDelay -= 1;
        DrawLetters(confirmed);
        commands.FinishFrame();
        // B is checked after the frame. A B still held when the first frame of the next letter
        // ends confirms that letter too; the 20-frame pause between letters leaves time to release
        // it.
        if (commands.IsKeyDown(kKeyB)) gCodeStage += 1;
    }
    BasicString* letters[] = {&gCodeLetter1, &gCodeLetter2, &gCodeLetter3};
    *letters[confirmed] = CurrentLetter();
    // Each new letter starts at "B".
    gLetterIndex = kFirstLetter;
}

}  // namespace

Flow EnterLevelCode() {
    GameCommands& commands = Commands();
    gCodeStage = 0;
    gLetterIndex = kFirstLetter;
    gRepeatDelay = 0;
    MakeLetters();

    commands.DrawTextAt("Please enter code", 90, 40);
    commands.DrawTextAt("Up and Down to change letter", 70, 60);
    commands.FinishFrame();
    WaitForPlayer();
    WaitForPlayer();
    commands.DrawTextAt(CurrentLetter(), 100, 100);
    commands.DrawTextAt("Press X or tap screen to begin", 100, 80);
    commands.FinishFrame();
    WaitForPlayer();
    commands.FinishFrame();

    // Three letters are chosen, with a pause after the first two only.
    for (int confirmed = 0; confirmed < 3; ++confirmed) {
        ChooseLetter(confirmed);
        if (confirmed < 2) {
            gCountdown = kPauseFrames;
            do {
                gCountdown -= 1;
                commands.FinishFrame();
            } while (gCountdown > 0);
        }
    }

    gEnteredCode = gCodeLetter1 + gCodeLetter2 + gCodeLetter3;
    commands.DrawTextAt(gEnteredCode, 100, 100);
    commands.WaitForKey();
    for (const StoredCode& stored : kStoredCodes) {
        // Codes are compared in kStoredCodes order. With no match, the level stays as it was and
        // no message is shown.
        if ((gEnteredCode == stored.code) != 0) {
            gLevel = stored.level;
            commands.DrawTextAt(gEnteredCode, 100, 100);
            commands.DrawTextAt(stored.message, 70, 110);
            commands.FinishFrame();
            commands.WaitForKey();
            break;
        }
    }
    // Whatever was entered, a new title sequence follows.
    return Flow::kTitle;
}
