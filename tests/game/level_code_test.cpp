// The level-code screen: letters chosen with the stick and confirmed with B, the codes accepted
// and refused, and the way out to the title sequence.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/game_strings.h"
#include "game/level_code.h"
#include "scripted_commands.h"

namespace {

// RunCodeScreen hands over the key schedule only once this many frames are recorded, so the stick
// starts after the instruction frame, the first-letter frame and the empty frame that frames[0] to
// frames[2] are checked for.
constexpr int kFramesBeforeLetters = 3;  // instructions, first letter, the empty frame

// One letter: the stick held for `steps` changes (one every 10 frames), let go until the
// repeat delay is over, B for one frame, then nothing through the 20-frame pause.
void AddLetter(std::vector<std::set<int>>& schedule, int steps, int stick) {
    // A letter s steps from B needs (s-1)*10+1 held frames: one change on the first frame, then
    // one every 10. For example, s = 3 gives 21 frames, with changes at frames 1, 11 and 21, and s
    // = 0 holds nothing, so the letter stays B. A whole letter then takes 21+12+1+22 = 56 frames.
    for (int i = 0; i < (steps > 0 ? (steps - 1) * 10 + 1 : 0); ++i) schedule.push_back({stick});
    for (int i = 0; i < 12; ++i) schedule.push_back({});
    schedule.push_back({kKeyB});
    for (int i = 0; i < 22; ++i) schedule.push_back({});
}

// Steps from B (the start of every letter) to letter, downwards.
int StepsFromB(char letter) { return (letter - 'B' + 26) % 26; }

// Every letter starts at B and is reached by stepping down only. For "JUT" that is 8, 19 and 18
// steps. For 'A' it is (−1+26)%26 = 25 steps, passing Z.
std::vector<std::set<int>> Spell(const std::string& code) {
    std::vector<std::set<int>> schedule;
    for (char letter : code) AddLetter(schedule, StepsFromB(letter), kKeyDown);
    return schedule;
}

// The schedule is copied into the frame hook, and the flag stops it from being queued twice. Both
// accepted and refused codes are expected to end with EnterLevelCode returning kTitle.
void RunCodeScreen(ScriptedCommands& commands, const std::vector<std::set<int>>& schedule) {
    bool scheduled = false;
    commands.onFrame = [&scheduled, schedule](ScriptedCommands& c) {
        if (!scheduled && c.FrameCount() == kFramesBeforeLetters) {
            c.ScheduleKeys(schedule);
            scheduled = true;
        }
    };
    // This leaves ample room: the longest letter (25 steps) takes 241+35 = 276 frames, so three
    // such letters plus the three opening frames come to 831.
    commands.frameLimit = 5000;
    EXPECT_EQ(EnterLevelCode(), Flow::kTitle);
}

// levelAfter is compared against gLevel after the screen. A null message marks a code that must be
// refused.
struct CodeCase {
    const char* code;
    double levelAfter;
    const char* message;  // nullptr: refused
};

// This gives each parameterized case a readable name, its code, in failure output.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << "code " << testing::PrintToString(std::string(c.code)); }

// The seven accepted codes move gLevel to 2 through 8. The refused ones, including JUX, which is
// one letter off JUT, leave it at the 3 the test sets beforehand.
const CodeCase kCodeCases[] = {
    {"JUT", 2, "Code for Level 2 accepted"}, {"MEV", 3, "Code for Level 3 accepted"},
    {"RAX", 4, "Code for Level 4 accepted"}, {"TOY", 5, "Code for Level 5 accepted"},
    {"WIF", 6, "Code for Level 6 accepted"}, {"GAC", 7, "Code for Level 7 accepted"},
    {"NUD", 8, "Code for Level 8 accepted"}, {"BBB", 3, nullptr},
    {"JUX", 3, nullptr},
};

class LevelCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LevelCode, AcceptedOrRefused) {
    const CodeCase& c = GetParam();
    ScriptedCommands commands;
    // Button control makes the player's waits key waits. Under touch control they become pointer
    // waits, as ShowsItsInstructionsAndTheFirstLetter counts.
    gControlMode = kButtonControl;
    gLevel = 3;
    RunCodeScreen(commands, Spell(c.code));

    EXPECT_STREQ(gEnteredCode.CStr(), c.code);
    EXPECT_EQ(gLevel, c.levelAfter);
    // The stage reaches 3 after three confirmed letters, whether or not the code is accepted.
    EXPECT_EQ(gCodeStage, 3);
    const FrameRecord* message = commands.LastFrameWith(c.code);
    if (c.message != nullptr) {
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->HasText(c.code, 100, 100));
        EXPECT_TRUE(message->HasText(c.message, 70, 110));
        EXPECT_EQ(commands.events.back(), "wait key");
        // An accepted code adds two key waits to the player's three, and the last event is one of
        // them. A refused code adds one.
        EXPECT_EQ(commands.CountEvents("wait key"), 3 + 2) << "three waits for the player, two keys";
    } else {
        EXPECT_EQ(message, nullptr) << "the entered code is drawn but never presented";
        // building holds the frame still being drawn. A refused code's text lies there but never
        // reaches a presented frame.
        EXPECT_TRUE(commands.building.HasText(c.code, 100, 100));
        EXPECT_EQ(commands.CountEvents("wait key"), 3 + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, LevelCode, ::testing::ValuesIn(kCodeCases));

// Under touch control the player's three waits end with a tap, while the code's own wait still
// asks for a key. gLetters runs from index 0 = A to 25 = Z.
TEST(LevelCodeScreen, ShowsItsInstructionsAndTheFirstLetter) {
    ScriptedCommands commands;
    gControlMode = kTouchControl;
    RunCodeScreen(commands, Spell("BBB"));
    EXPECT_TRUE(commands.frames[0].HasText("Please enter code", 90, 40));
    EXPECT_TRUE(commands.frames[0].HasText("Up and Down to change letter", 70, 60));
    EXPECT_TRUE(commands.frames[1].HasText("B", 100, 100));
    EXPECT_TRUE(commands.frames[1].HasText("Press X or tap screen to begin", 100, 80));
    EXPECT_TRUE(commands.frames[2].texts.empty());
    EXPECT_EQ(commands.CountEvents("wait pointer"), 3) << "the player's waits end with a tap";
    EXPECT_EQ(commands.CountEvents("wait key"), 1) << "the code's own wait needs a key";
    EXPECT_STREQ(gLetters.At(0).CStr(), "A");
    EXPECT_STREQ(gLetters.At(25).CStr(), "Z");
}

// The first letter is built by hand so the exact number of held frames is tested. Up once from B
// gives A, and 11 frames up make two changes, wrapping to Z. Two zero-step letters follow, so
// letters two and three stay B.
TEST(LevelCodeScreen, LettersWrapAndChangeEveryTenFrames) {
    struct {
        const char* name;
        int stick;
        int framesHeld;
        const char* letter;
    } const cases[] = {
        {"up once gives A", kKeyUp, 1, "A"},
        {"up twice gives Z", kKeyUp, 11, "Z"},
        {"held 10 frames is one change", kKeyDown, 10, "C"},
        {"held 11 frames is two", kKeyDown, 11, "D"},
        {"down 25 times passes Z to A", kKeyDown, 241, "A"},
    };
    for (const auto& c : cases) {
        ScriptedCommands commands;
        gControlMode = kButtonControl;
        std::vector<std::set<int>> schedule(c.framesHeld, std::set<int>{c.stick});
        for (int i = 0; i < 12; ++i) schedule.push_back({});
        schedule.push_back({kKeyB});
        for (int i = 0; i < 22; ++i) schedule.push_back({});
        AddLetter(schedule, 0, kKeyDown);
        AddLetter(schedule, 0, kKeyDown);
        RunCodeScreen(commands, schedule);
        EXPECT_STREQ(gCodeLetter1.CStr(), c.letter) << c.name;
        EXPECT_STREQ(gCodeLetter2.CStr(), "B") << c.name;
    }
}

// Up and down on the same frame yield A, so up is checked first. Held B confirms once per 20-frame
// pause: 3 + 1+20+1+20+1 = 46 frames.
TEST(LevelCodeScreen, UpWinsOverDownAndBHeldConfirmsAfterEachPause) {
    ScriptedCommands commands;
    gControlMode = kButtonControl;
    // Up and down together on the first frame, then B held throughout.
    std::vector<std::set<int>> schedule = {{kKeyUp, kKeyDown}};
    for (int i = 0; i < 100; ++i) schedule.push_back({kKeyB});
    RunCodeScreen(commands, schedule);
    EXPECT_STREQ(gEnteredCode.CStr(), "ABB");
    // Three letters in three frames and two pauses of twenty.
    EXPECT_EQ(commands.FrameCount(), kFramesBeforeLetters + 1 + 20 + 1 + 20 + 1);
}

}  // namespace
