// What reads of the buttons find against the keys between them. Events, for a button x: Px a
// press (down and up at once), Dx the key down, Ux up, Lx a read that looks at x (records 1 when
// it finds x down), Wx a watching read (records whether x shows down; takes nothing), Qx a read
// that only checks x (records the same; changes nothing), Sx a frame is shown, Fx a wait for
// input begins on the screen shown last, Rx the wait rests; ~ lets half the time a kept press
// waits pass, ~~ more than all of it, ## shows all the frames it waits. Buttons: a the stick down
// (a look at it looks at the stick's three directions down, as the key query does), c the stick
// down-right, b the B button, v and w the volume keys, q both volume keys (a look at q finds them
// only both down).
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "platform/vgp2x/button_latch.h"
#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"

namespace vgp2x {
namespace {

struct LatchCase {
    const char* name;
    const char* events;
    const char* seen;
};

void PrintTo(const LatchCase& row, std::ostream* out) { *out << row.name; }

struct Button {
    char name;
    uint32_t held;    // what its key holds
    uint32_t looked;  // what a look at it looks at
    bool all;         // found only when all of `looked` shows down
};

constexpr Button kButtons[] = {
    {'a', kButtonDown, kButtonDown | kButtonDownLeft | kButtonDownRight, false},
    {'c', kButtonDownRight, kButtonRight | kButtonUpRight | kButtonDownRight, false},
    {'b', kButtonB, kButtonB, false},
    {'v', kButtonVolUp, kButtonVolUp, false},
    {'w', kButtonVolDown, kButtonVolDown, false},
    {'q', kButtonVolUp | kButtonVolDown, kButtonVolUp | kButtonVolDown, true},
};

class ButtonLatchTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(ButtonLatchTest, ShowsEachPressOnceToItsOwnButtonsNextRead) {
    ButtonLatch latch(kStickDirections);
    std::istringstream events(GetParam().events);
    std::string seen, event;
    uint64_t now = 1000000, shown = 0;
    while (events >> event) {
        if (event == "~" || event == "~~") {
            now += event == "~" ? ButtonLatch::kKeptPressMicros / 2 : ButtonLatch::kKeptPressMicros + 1;
            continue;
        }
        if (event == "##") {
            for (uint64_t frame = 0; frame < ButtonLatch::kKeptPressFrames; ++frame) latch.FrameShown();
            continue;
        }
        ASSERT_EQ(event.size(), 2u) << event;
        const Button* button = nullptr;
        for (const Button& b : kButtons) {
            if (b.name == event[1]) button = &b;
        }
        ASSERT_NE(button, nullptr) << event;
        const auto found = [&](uint32_t word) {
            const uint32_t down = word & button->looked;
            return (button->all ? down == button->looked : down != 0) ? '1' : '0';
        };
        now += 1000;
        switch (event[0]) {
        case 'P':
            latch.Keys(latch.keys() | button->held, now);
            latch.Keys(latch.keys() & ~button->held, now);
            break;
        case 'D': latch.Keys(latch.keys() | button->held, now); break;
        case 'U': latch.Keys(latch.keys() & ~button->held, now); break;
        case 'L': seen += found(latch.Look(button->looked, now)); break;
        case 'W': seen += found(latch.Watch(now)); break;
        case 'Q': seen += found(latch.Peek(button->looked, now)); break;
        case 'S':
            latch.FrameShown();
            shown = now;
            break;
        case 'F': latch.Forget(shown); break;
        case 'R': latch.Rest(); break;
        default: FAIL() << "no event " << event;
        }
    }
    EXPECT_EQ(seen, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ButtonLatchTest,
    ::testing::Values(
        // A tap between two looks is seen once, by the next look.
        LatchCase{"TapSeenOnce", "La Pa La La", "010"},
        // Many taps between two looks are one press; nothing is left for later looks.
        LatchCase{"TapsBetweenLooksAreOne", "Pa Pa Pa Pa La La", "10"},
        // A look at one button leaves the other's press for its own look.
        LatchCase{"OtherButtonsPressWaitsForItsLook", "Pa Pb La La Lb Lb", "1010"},
        // Held: down at every look; its release after a look is no new press.
        LatchCase{"HoldThenRelease", "Da La La Ua La", "110"},
        // Released and pressed again between two looks while held: still one press, shown held.
        LatchCase{"ReleaseAndPressWhileHeld", "Da La Ua Da La Ua La", "110"},
        // A watch shows the press and leaves it for the look.
        LatchCase{"WatchTakesNothing", "Pa Wa Wa La Wa La", "11100"},
        // What a watch showed lasts until the wait rests or a frame is shown: no press is left
        // for a look long after. A press it did not show (not held with the one it showed) stays.
        LatchCase{"WatchedPressEndsWhenTheWaitRests", "Pa Pb Wa Ra La Lb Pa Wa Sa La", "10110"},
        // A kept press waits for its look the later of its time and its frames after its release,
        // then is gone; in a wait, which shows no frames, its time alone.
        LatchCase{"KeptPressLastsItsTimeAndItsFrames", "Pb ~ Lb Pb ~~ ## Lb Db ~~ ## Lb Ub Pb ## Lb Pb ~~ Lb Pb Rb ~~ Lb",
                  "101110"},
        // Presses act in the order they were made: a press is dropped once a read shows a button
        // pressed after it began (B, then Down), or one held while it was down (B tapped, or
        // held across a look, while Down is held). Down, then B: B still acts, after Down.
        LatchCase{"LaterPressOvertakesAnEarlierOne", "Pb Pa La Lb Pa Pb La Lb Pb Pa Pb La Lb", "101111"},
        LatchCase{"PressDuringAHoldIsOvertakenByIt", "Da La Pb La Ua Lb Da La Db La Ub Ua Lb", "110110"},
        // A wait takes no press let go before its screen was shown; one let go since, or a
        // button held as it begins, counts.
        LatchCase{"WaitTakesNoPressFromTheScreenBefore", "Pb Sb Pa Fb Lb La Db Sb Fb Ub Lb", "011"},
        // A button a watch saw held is no press after the wait rests; let go before the look
        // that follows the watch, it still shows there.
        LatchCase{"HeldAtAWatchIsSeen", "Db Wb Sb Ub Lb Db Wb Ub Lb", "1011"},
        // Two taps one after the other never show as held together: the read of both shows
        // the first alone, and leaves the second for a read of it.
        LatchCase{"TapsOneAfterTheOtherAreNeverTogether", "Pv Pw Lq Lw Lv", "010"},
        // A tap, then the other key held: never together; the read that shows the other drops
        // the tap, which it overtook.
        LatchCase{"TapThenAnotherHeldAreNeverTogether", "Pv Dw Lq Lv Uw Lq", "000"},
        // The quit check takes, sees and drops nothing: a volume tap, or one held across it,
        // stays for the program's own look; both held together quit.
        LatchCase{"QuitCheckLeavesEveryPress", "Pw Qq Qw Lw Dv Qq Qv Uv Lv Pq Qq", "0110111"},
        // Pressed together and let go together: both down at the read, as held at one moment.
        LatchCase{"HeldTogetherShowTogether", "Pq Lq Dv Dw Uv Uw Lq", "11"},
        // The stick is one lever: a diagonal seen held and let go arm by arm is one push, also
        // when no read saw it until the end.
        LatchCase{"DiagonalLetGoArmByArmIsOnePush", "Dc La Da Uc Ua La Dc Da Uc Ua La La", "1010"}),
    [](const ::testing::TestParamInfo<LatchCase>& row) { return std::string(row.param.name); });

// The stick is one lever in what the program reads too: a kept push gives way to the direction
// pushed after it, and so does another button's press, which a later push overtakes.
TEST(ButtonLatchStickTest, TheStickReadsOneDirection) {
    Settings settings;
    settings.frontEnd = FrontEndKind::kHeadless;
    settings.logPath = "/dev/null";
    Device device(settings, false);
    device.SetButtons(kButtonUp | kButtonA);
    device.SetButtons(0);
    device.SetButtons(kButtonDown);
    EXPECT_EQ(device.ReadButtonWord(), kButtonDown);
    device.SetButtons(0);
    EXPECT_EQ(device.ReadButtonWord(), 0u);
    device.SetButtons(kButtonLeft);
    EXPECT_EQ(device.ReadButtonWord() & kStickDirections, kButtonLeft);
}

// A kept push pressed again is that one push; moved on to another direction and let go before any
// read, it shows in that direction alone, never beside the one it left.
TEST(ButtonLatchStickTest, AKeptPushPressedAgainMovesWithTheLever) {
    ButtonLatch latch(kStickDirections);
    uint64_t now = 1000000;
    const uint32_t words[] = {kButtonDown, 0, kButtonDown, kButtonDownRight, 0};
    for (uint32_t word : words) latch.Keys(word, now += 1000);
    EXPECT_EQ(latch.Look(kStickDirections, now += 1000), kButtonDownRight);
}

}  // namespace
}  // namespace vgp2x
