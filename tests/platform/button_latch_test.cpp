// What reads of the buttons find against the keys between them. Events, two buttons a and b:
// Pa a press (down and up at once), Da the key down, Ua up, La a read that looks at a (records 1
// when it finds a down), Wa a watching read (records whether a shows down; takes nothing), Ea the
// wait rests or a frame is shown.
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

class ButtonLatchTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(ButtonLatchTest, ShowsEachPressOnceToItsOwnButtonsNextRead) {
    ButtonLatch latch;
    std::istringstream events(GetParam().events);
    std::string seen, event;
    while (events >> event) {
        ASSERT_EQ(event.size(), 2u) << event;
        const uint32_t button = event[1] == 'a' ? kButtonDown : kButtonB;
        switch (event[0]) {
        case 'P':
            latch.Keys(latch.keys() | button);
            latch.Keys(latch.keys() & ~button);
            break;
        case 'D': latch.Keys(latch.keys() | button); break;
        case 'U': latch.Keys(latch.keys() & ~button); break;
        case 'L': seen += (latch.Look(button) & button) ? '1' : '0'; break;
        case 'W': seen += (latch.Watch() & button) ? '1' : '0'; break;
        case 'E': latch.EndWatch(); break;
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
        // What a watch showed lasts until the wait rests: no press is left for a look long after.
        LatchCase{"WatchedPressEndsWhenTheWaitRests", "Pa Pb Wa Ea La Lb", "100"}),
    [](const ::testing::TestParamInfo<LatchCase>& row) { return std::string(row.param.name); });

// The stick is one lever in what the program reads too: a kept push gives way to the direction
// pushed after it, and other buttons keep theirs.
TEST(ButtonLatchStickTest, TheStickReadsOneDirection) {
    Settings settings;
    settings.frontEnd = FrontEndKind::kHeadless;
    settings.logPath = "/dev/null";
    Device device(settings, false);
    device.SetButtons(kButtonUp | kButtonA);
    device.SetButtons(0);
    device.SetButtons(kButtonDown);
    EXPECT_EQ(device.ReadButtonWord(), kButtonDown | kButtonA);
    device.SetButtons(0);
    device.SetButtons(kButtonLeft);
    EXPECT_EQ(device.ReadButtonWord() & kStickDirections, kButtonLeft);
}

}  // namespace
}  // namespace vgp2x
