// The title sequence and the menu: device detection, entries chosen with the stick or the
// pointer, confirmation with B or a tap on the selector, the help screens and Quit.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/game_strings.h"
#include "game/title_menu.h"
#include "scripted_commands.h"

namespace {

constexpr int kTitleFrames = 3;  // splash, title, device
// Frames per menu tick. TickEnd(n) = kTitleFrames + n * kTick, so tick 2 ends at frame 23.
constexpr int kTick = 10;

// Keys held from a frame count on (after that frame was presented) until the next entry.
using KeyTimeline = std::map<int, std::set<int>>;

// After each presented frame the hook throws StopRun once the count reaches stopAt. Otherwise it
// sets heldKeys to the entry for exactly that count, or to no keys. A key is therefore down only
// in the frame after its count.
void FollowTimeline(ScriptedCommands& commands, const KeyTimeline& timeline, int stopAt) {
    commands.onFrame = [timeline, stopAt](ScriptedCommands& c) {
        if (c.FrameCount() >= stopAt) throw StopRun{};
        auto at = timeline.find(c.FrameCount());
        c.heldKeys = at != timeline.end() ? at->second : std::set<int>{};
    };
}

// After tick n of the menu (1 = first) the keys are looked at.
int TickEnd(int n) { return kTitleFrames + n * kTick; }

// The platform's device answer, the line the title must show for it, and the control mode and wait
// name that must follow.
struct DeviceCase {
    const char* device;
    const char* line;
    double mode;
    const char* wait;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.device; }

// "f200" gets button control, so the device answer is compared case by case.
const DeviceCase kDeviceCases[] = {
    {"F200", "F200 detected - touch controls enabled", kTouchControl, "wait pointer"},
    {"DESKTOP", "F200 detected - touch controls enabled", kTouchControl, "wait pointer"},
    {"F100", "F100 detected - touch controls disabled", kButtonControl, "wait key"},
    {"f200", "F100 detected - touch controls disabled", kButtonControl, "wait key"},
};

class TitleDevice : public ::testing::TestWithParam<DeviceCase> {};

// The hook throws when the fourth frame, the menu's first, is presented. Only the splash, title
// and device frames are checked.
TEST_P(TitleDevice, ChoosesTheControlMode) {
    const DeviceCase& c = GetParam();
    ScriptedCommands commands;
    commands.device = c.device;
    commands.onFrame = [](ScriptedCommands& s) {
        if (s.FrameCount() > kTitleFrames) throw StopRun{};
    };
    EXPECT_THROW(RunTitleMenu(), StopRun);

    ASSERT_GE(commands.FrameCount(), kTitleFrames);
    EXPECT_EQ(commands.frames[0].sprites.front().slot, kSplashSprite);
    const FrameRecord& title = commands.frames[1];
    EXPECT_EQ(title.sprites.front().slot, kLogoSprite);
    EXPECT_EQ(title.sprites.front().y, 36);
    EXPECT_TRUE(title.HasText("Press Start", 100, 210));
    EXPECT_TRUE(title.HasText("v0.7", 280, 230));
    EXPECT_TRUE(title.HasText("Velmora Presents", 50, 10));
    const FrameRecord& device = commands.frames[2];
    EXPECT_TRUE(device.HasText(c.device, 70, 70));
    EXPECT_TRUE(device.HasText(c.line, 30, 100));
    EXPECT_EQ(gControlMode, c.mode);
    // gDeviceName keeps the answer as given, lowercase included.
    EXPECT_STREQ(gDeviceName.CStr(), c.device);
    // Two key waits in every mode, then the wait of the mode, then the music.
    const std::vector<std::string> expected = {
        "sprite logo.png 100", "sprite select.bmp 97", "sprite gp2x-f200-quorbel-compo.png 89",
        "wait key", "wait key", c.wait, "music BH9TH.mp3"};
    ASSERT_GE(commands.events.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(commands.events.begin(), commands.events.begin() + expected.size()),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, TitleDevice, ::testing::ValuesIn(kDeviceCases));

// Level 1 offers "New Game" at x 112, and any later level "Continue Game" at x 99.
TEST(Menu, FrameShowsEntriesSelectorAndCursor) {
    struct {
        double level;
        const char* first;
        double x;
    } const cases[] = {{1, "New Game", 112}, {2, "Continue Game", 99}, {8, "Continue Game", 99}};
    for (const auto& c : cases) {
        // Constructed before gLevel is set, since the constructor resets the game state.
        ScriptedCommands commands;
        gLevel = c.level;
        FollowTimeline(commands, {}, kTitleFrames + 1);
        EXPECT_THROW(RunTitleMenu(), StopRun);
        const FrameRecord& menu = commands.frames[kTitleFrames];
        EXPECT_TRUE(menu.HasText(c.first, c.x, 175)) << c.first;
        EXPECT_TRUE(menu.HasText("Instructions", 100, 190));
        EXPECT_TRUE(menu.HasText("Quit", 122, 205));
        EXPECT_TRUE(menu.HasText("Level Select", 100, 220));
        ASSERT_EQ(menu.sprites.size(), 3u);
        EXPECT_EQ(menu.sprites[0].slot, kLogoSprite);
        EXPECT_EQ(menu.sprites[0].y, 0);
        EXPECT_EQ(menu.sprites[1].slot, kSelectorSprite);
        EXPECT_EQ(menu.sprites[1].x, 75);
        EXPECT_EQ(menu.sprites[1].y, 174);
        EXPECT_EQ(menu.sprites[2].slot, kCursorSprite);
        EXPECT_EQ(menu.sprites[2].x, 400) << "off the screen until the pointer is read";
    }
}

// B is down in the frame after tick 1 ends. The menu returns kPlayLevel without presenting another
// frame and sets gMenuStart to 1.
TEST(Menu, BConfirmsNewGameAfterTheFirstTick) {
    ScriptedCommands commands;
    FollowTimeline(commands, {{TickEnd(1), {kKeyB}}}, 1000);
    EXPECT_EQ(RunTitleMenu(), Flow::kPlayLevel);
    EXPECT_EQ(commands.FrameCount(), TickEnd(1));
    EXPECT_EQ(gMenuStart, 1);
}

struct StickCase {
    const char* name;
    std::vector<int> sticks;  // one key per tick
    double selectorY;         // in the tick after the last move
    double choice;
};

void PrintTo(const StickCase& c, std::ostream* os) { *os << c.name; }

// The selector moves 15 pixels per entry, from 174 for entry 1 to 219 for entry 4, and Up from
// entry 1 wraps to entry 4.
const StickCase kStickCases[] = {
    {"down", {kKeyDown}, 189, 2},
    {"down twice", {kKeyDown, kKeyDown}, 204, 3},
    {"up from entry 1 wraps to 4", {kKeyUp}, 219, 4},
    {"down from entry 4 wraps to 1", {kKeyUp, kKeyDown}, 174, 1},
};

class MenuStick : public ::testing::TestWithParam<StickCase> {};

TEST_P(MenuStick, MovesTheSelector) {
    const StickCase& c = GetParam();
    ScriptedCommands commands;
    KeyTimeline timeline;
    int tick = 1;
    // Key i is down after tick i ends. The run stops one frame after the last key's tick, so the
    // selector is read from the tick after the last move.
    for (int key : c.sticks) timeline[TickEnd(tick++)] = {key};
    FollowTimeline(commands, timeline, TickEnd(tick - 1) + 1);
    EXPECT_THROW(RunTitleMenu(), StopRun);
    EXPECT_EQ(gMenuChoice, c.choice) << c.name;
    // Sprite 1 of a menu frame is the selector.
    EXPECT_EQ(commands.LastFrame().sprites[1].y, c.selectorY) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuStick, ::testing::ValuesIn(kStickCases));

// Two Downs reach entry 3 and B there ends the program at the end of tick 3.
TEST(Menu, QuitEndsTheProgram) {
    ScriptedCommands commands;
    FollowTimeline(commands, {{TickEnd(1), {kKeyDown}}, {TickEnd(2), {kKeyDown}}, {TickEnd(3), {kKeyB}}}, 1000);
    EXPECT_THROW(RunTitleMenu(), ProgramEndedNormally);
    EXPECT_EQ(commands.FrameCount(), TickEnd(3));
}

// Down then B opens Instructions. The three help frames follow tick 2 directly, and helpEnd is the
// first menu frame after them. Up and B in the two ticks after that return to entry 1 and start
// the game. The key waits are two in the title, one for button control and six during help.
TEST(Menu, InstructionsShowThreeHelpScreensThenTheMenuAgain) {
    ScriptedCommands commands;
    const int helpEnd = TickEnd(2) + 3;
    FollowTimeline(commands,
                   {{TickEnd(1), {kKeyDown}}, {TickEnd(2), {kKeyB}}, {helpEnd + kTick, {kKeyUp}},
                    {helpEnd + 2 * kTick, {kKeyB}}},
                   1000);
    EXPECT_EQ(RunTitleMenu(), Flow::kPlayLevel);
    const int helpSlots[] = {kHelp1Sprite, kHelp2Sprite, kHelp3Sprite};
    for (int i = 0; i < 3; ++i) {
        const FrameRecord& help = commands.frames[TickEnd(2) + i];
        ASSERT_EQ(help.sprites.size(), 1u);
        EXPECT_EQ(help.sprites[0].slot, helpSlots[i]);
    }
    EXPECT_EQ(commands.CountEvents("sprite help"), 3);
    EXPECT_EQ(commands.CountEvents("wait key"), 2 + 1 + 6);
    EXPECT_EQ(commands.CountEvents("music"), 1) << "the menu goes on without a new title sequence";
    EXPECT_EQ(commands.frames[helpEnd].sprites[1].y, 189) << "the same entry stays chosen";
}

// The key is held through heldKeys with no timeline, so it is down in all 60 ticks. The ticks
// after the volume drops below 0 show it falls no further.
TEST(Menu, VolumeKeysStepAHundredth) {
    ScriptedCommands commands;
    commands.heldKeys = {kKeyVolumeDown};
    commands.onFrame = [](ScriptedCommands& c) {
        if (c.FrameCount() >= TickEnd(60) + 1) throw StopRun{};
    };
    EXPECT_THROW(RunTitleMenu(), StopRun);
    // Fifty steps from 0.5 reach a value just below 0, which stops the steps.
    EXPECT_LT(gVolume, 0);
    EXPECT_GT(gVolume, -0.001);
}

struct PointerCase {
    double pointerY;
    double choice;  // after the second tick; the stick chose entry 2 in the first
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << "pointer at y " << c.pointerY; }

// Each height is one probe after the stick chose entry 2. Heights at 188 to 203 give 2, 210 gives
// 3 and 230 gives 4. 187 gives 1, and 218 leaves the stick's entry 2 in place.
const PointerCase kPointerCases[] = {{187, 1}, {188, 2}, {195, 2}, {203, 2}, {210, 3}, {218, 2}, {230, 4}};

class MenuPointerHeight : public ::testing::TestWithParam<PointerCase> {};

TEST_P(MenuPointerHeight, ChoosesTheEntry) {
    const PointerCase& c = GetParam();
    ScriptedCommands commands;
    commands.device = "F200";
    commands.pointerX = 160;  // away from the selector: no confirmation
    commands.pointerY = c.pointerY;
    // Down in tick 1 chooses entry 2. The run stops one frame after tick 2, when the pointer
    // height has been read.
    FollowTimeline(commands, {{TickEnd(1), {kKeyDown}}}, TickEnd(2) + 1);
    EXPECT_THROW(RunTitleMenu(), StopRun);
    EXPECT_EQ(gMenuChoice, c.choice) << "pointer y " << c.pointerY;
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuPointerHeight, ::testing::ValuesIn(kPointerCases));

// The pointer is held down at (80, 210) throughout. Tick 1 chooses entry 3, Quit, moving the
// selector to (75, 204). The 24 x 14 selector then overlaps the 9 x 9 cursor at the pointer, so
// tick 2 confirms Quit.
TEST(Menu, ATapOnAnotherEntryChoosesItThenConfirmsOnTheSelector) {
    ScriptedCommands commands;
    commands.device = "F200";
    commands.pointerX = 80;
    commands.pointerY = 210;
    commands.pointerDown = true;
    // The frame cap keeps the run from looping forever if Quit is never confirmed.
    commands.onFrame = [](ScriptedCommands& c) {
        if (c.FrameCount() > 1000) throw StopRun{};
    };
    EXPECT_THROW(RunTitleMenu(), ProgramEndedNormally);
    EXPECT_EQ(commands.FrameCount(), TickEnd(2)) << "chosen in one tick, confirmed in the next";
}

}  // namespace
