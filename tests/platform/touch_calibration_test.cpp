// The pointercal text as the engine reads it, and the inverse mapping from screen pixels to raw
// touch values that the engine's calibration maps back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/touch_calibration.h"

namespace vgp2x {
namespace {

// The engine's mapping for one axis, computed in 64 bits so c * raw cannot overflow; for example,
// c=5000, d=-200000, raw=4000 gives 19800000 >> 16 = 302.
int64_t Forward(int32_t c, int32_t d, uint16_t raw) { return (int64_t(c) * raw + d) >> 16; }

// Both extra calibrations have zero cross terms, so x depends on rx alone and y on ry alone. For
// every column and every seventh row, ScreenToRaw must find raw values that the forward mapping
// takes back to exactly that pixel.
TEST(TouchCalibrationTest, EveryScreenPixelRoundTripsThroughTheCalibrations) {
    const TouchCalibration calibrations[] = {
        kDefaultTouchCalibration,
        {{5000, 0, -200000, 0, 4500, -100000, 65536}},    // both axes increasing
        {{-6000, 0, 25000000, 0, -4300, 16000000, 65536}},  // both axes mirrored
    };
    for (const TouchCalibration& cal : calibrations) {
        for (int x = 0; x < 320; ++x) {
            for (int y = 0; y < 240; y += 7) {
                uint16_t rx = 0, ry = 0;
                ASSERT_TRUE(ScreenToRaw(cal, x, y, &rx, &ry)) << x << "," << y;
                ASSERT_EQ(Forward(cal.a[0], cal.a[2], rx), x);
                ASSERT_EQ(Forward(cal.a[4], cal.a[5], ry), y);
            }
        }
    }
}

TEST(TouchCalibrationTest, PositionsNoRawValueReachesAreRefused) {
    uint16_t rx = 0, ry = 0;
    // With a[0] zero, every raw x maps to 0, so pixel 10 has no raw value and ScreenToRaw returns
    // false.
    const TouchCalibration flat = {{0, 0, 0, 0, -4200, 16132680, 65536}};
    EXPECT_FALSE(ScreenToRaw(flat, 10, 10, &rx, &ry));
    // The largest raw value, 65535, gives 6553500 >> 16 = 99, so x=200 lies beyond reach.
    const TouchCalibration narrow = {{100, 0, 0, 0, 100, 0, 65536}};  // 65535 raw reach x = 99
    EXPECT_FALSE(ScreenToRaw(narrow, 200, 10, &rx, &ry));
}

TEST(TouchCalibrationTest, PointercalTextIsReadLikeTheEngineReadsIt) {
    struct Case {
        const char* text;
        TouchCalibration expected;
    };
    const TouchCalibration d = kDefaultTouchCalibration;
    // Values fill a[0] onward and any not given keep the default. Tokens split on spaces only, and
    // each is read by its leading number, so "6\n7" reads as 6 and the 8 goes to a[2].
    const Case cases[] = {
        {"1 2 3 4 5 6 7", {{1, 2, 3, 4, 5, 6, 7}}},
        {"1 2 3 4 5 6 7\n", {{1, 2, 3, 4, 5, 6, 7}}},
        {"-10 20", {{-10, 20, d.a[2], d.a[3], d.a[4], d.a[5], d.a[6]}}},
        {"5 6\n7 8", {{5, 6, 8, d.a[3], d.a[4], d.a[5], d.a[6]}}},  // a line end stays in its token
        {"", d},
    };
    for (const Case& c : cases) {
        const TouchCalibration got = ParsePointercal(c.text, d);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(got.a[i], c.expected.a[i]) << '"' << c.text << "\" a" << i;
    }
}

// The fixture's seven numbers replace the default, and a stylus placed at (300, 10) must give raw
// values that map back to that pixel.
TEST(TouchCalibrationTest, DeviceWithTheFixtureAnswersTouchesInItsCalibration) {
    const std::string fixture =
        (std::filesystem::path(__FILE__).parent_path() / "../../platform/vgp2x/fixtures/pointercal").string();
    Settings s;
    s.frontEnd = FrontEndKind::kHeadless;
    s.logPath = "/dev/null";
    s.pointercal = fixture;
    Device device(s, false);
    const TouchCalibration& cal = device.calibration();
    const int32_t expected[7] = {6150, -14, -1480120, 9, -4180, 16052730, 65536};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cal.a[i], expected[i]) << i;
    device.SetStylus(true, 300, 10);
    uint8_t bytes[16];
    device.ReadTouchEvent(bytes);
    TouchEvent e;
    // Copying the bytes reads them as a TouchEvent without accessing the byte buffer through
    // another type.
    std::memcpy(&e, bytes, sizeof e);
    EXPECT_GT(e.pressure, 0);
    EXPECT_EQ((6150 * int(e.rawX) - 1480120) >> 16, 300);
    EXPECT_EQ((-4180 * int(e.rawY) + 16052730) >> 16, 10);
}

// A fixture that is not a readable regular file leaves /etc/pointercal absent, at once: a FIFO
// at the name must not hold up the start (each name runs in a child that an alarm ends).
TEST(TouchCalibrationDeathTest, UnreadableFixtureLeavesPointercalAbsent) {
    // Threadsafe style runs each death test in a freshly started test binary rather than a fork of
    // the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/quorbel-pointercal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string fifo = folder + "/pointercal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A missing file, a FIFO with no writer (opening it to read would block), a folder and a
    // character device: none is a regular file. alarm(5) ends a hung child by signal, which fails
    // the exit-code check.
    for (const std::string& name : {std::string("/nonexistent/pointercal"), fifo, folder, std::string("/dev/zero")}) {
        EXPECT_EXIT(
            {
                alarm(5);
                Settings s;
                s.frontEnd = FrontEndKind::kHeadless;
                s.logPath = "/dev/null";
                s.pointercal = name;
                Device device(s, false);
                const bool absent = device.settings().pointercal.empty() &&
                                    device.calibration().a[0] == kDefaultTouchCalibration.a[0];
                std::_Exit(absent ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
    }
    // The FIFO is unlinked first because rmdir removes only an empty folder.
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace vgp2x
