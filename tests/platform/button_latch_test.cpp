// The key edges against what the engine does between them: P a press (key down and up at once), D
// the key down, U the key up, R a button read, S a sleep, F a frame shown. The expected text has
// one digit per read: 1 when the read found the button down.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/vgp2x/button_latch.h"
#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"

namespace vgp2x {
namespace {

struct LatchCase {
    const char* name;
    std::string events;
    std::string seen;
};

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

void PrintTo(const LatchCase& row, std::ostream* out) { *out << row.name; }

class ButtonLatchTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(ButtonLatchTest, ShowsEveryStateUntilTheProgramHasReadIt) {
    ButtonLatch latch;
    std::string seen;
    for (char event : GetParam().events) {
        switch (event) {
        case 'P':
            latch.Keys(kButtonDown);
            latch.Keys(0);
            break;
        case 'D': latch.Keys(kButtonDown); break;
        case 'U': latch.Keys(0); break;
        case 'R':
            latch.Read();
            seen += (latch.Shown() & kButtonDown) ? '1' : '0';
            break;
        case 'S': latch.Slept(); break;
        case 'F': latch.Presented(); break;
        default: FAIL() << "no event " << event;
        }
    }
    EXPECT_EQ(seen, GetParam().seen);
    EXPECT_EQ(latch.Shown() & ~kButtonDown, 0u) << "only the pressed button";
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ButtonLatchTest,
    ::testing::Values(
        // The frame step reads before every frame; the menu looks (three reads) after ten.
        LatchCase{"FrameStepReadsDoNotTakeIt", "PRSFRSFRSFRSF", "1111"},
        LatchCase{"MenuLooksThenLetsGo", "PRSFRSFRRRRSFR", "1111110"},
        // A program that reads once a frame sees it once.
        LatchCase{"ReadEachFrame", "PRRSFRRSF", "1100"},
        // A second press that comes before the program read the first one's release is read
        // after it: down, up, down.
        LatchCase{"TwoPressesTwoFrames", "PRRSFPRRSFRRSFR", "1100110"},
        LatchCase{"ReleaseAndPressBetweenTwoLooks", "DRRSFUDRRSFRRSFU", "110011"},
        // Held across frames: read down at each; the release shows at once.
        LatchCase{"HoldThenRelease", "DRRSFRRSFURR", "111100"},
        // A wait scans the keys between sleeps: a press mid-scan is kept for a whole scan.
        LatchCase{"WaitScanAfterASleep", "RRPRRSRRRSR", "00111110"},
        // A wait's scans: a release and a new press between two of them show as up for a whole
        // scan, then down; five taps within one scan are five presses, read one after another.
        LatchCase{"WaitReleaseAndPressInOneRest", "DRRSRRSUDRRSRRSRR", "1111000011"},
        LatchCase{"FiveTapsInOneRest", "RPPPPP" + Repeat("SRR", 20), "011" + Repeat("00001111", 4) + "000000"},
        // Reading without sleeps or frames: let go after kSpinReads reads.
        LatchCase{"Spin", "P" + std::string(4100, 'R'), std::string(4097, '1') + "000"}),
    [](const ::testing::TestParamInfo<LatchCase>& row) { return std::string(row.param.name); });

// The stick is one lever in what the program reads too: a latched push gives way to the
// direction held now, and a second push replaces the first.
TEST(ButtonLatchStickTest, TheStickReadsOneDirection) {
    Settings settings;
    settings.frontEnd = FrontEndKind::kHeadless;
    settings.logPath = "/dev/null";
    Device device(settings, false);
    device.SetKeys(kButtonUp | kButtonA);
    device.SetKeys(0);
    device.SetKeys(kButtonDown);
    EXPECT_EQ(device.ReadButtonWord(), kButtonDown | kButtonA);
    device.SetKeys(0);
    device.SetKeys(kButtonLeft);
    EXPECT_EQ(device.ReadButtonWord() & kStickDirections, kButtonLeft);
}

}  // namespace
}  // namespace vgp2x
