// The device's clock on the host: time that steps with the wall clock's changes only where a
// date is asked for, a headless switch-over, and real sleeps measured on the monotonic clock.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/vgp2x/clock.h"

namespace vgp2x {
namespace {

// Host clocks a test moves by hand.
uint64_t gMonotonic = 0;
uint64_t gWall = 0;
uint64_t FakeMonotonic() { return gMonotonic; }
uint64_t FakeWall() { return gWall; }
constexpr Clock::HostClocks kFakeClocks = {FakeMonotonic, FakeWall};

constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kDay = 86400 * kSecond;

class HostClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMonotonic = 5 * kSecond;
        gWall = 1700000000 * kSecond;
    }
};

TEST_F(HostClockTest, WallClockStepsMoveOnlyTheDate) {
    Clock clock(false, kFakeClocks);
    const uint64_t start = clock.ReadWallMicros();
    EXPECT_EQ(start, 1700000000 * kSecond);
    struct Step {
        const char* what;
        int64_t wallStep;  // how the host's wall clock is set
        uint64_t passes;   // then real (monotonic) time that passes
    };
    const Step steps[] = {
        {"back a day", -int64_t(kDay), 16667},
        {"back 72 minutes", -int64_t(72 * 60 * kSecond), 16667},
        {"forward a year", int64_t(365 * kDay), 16667},
        {"no step", 0, 3 * kSecond},
    };
    uint64_t passed = 0;
    for (const Step& s : steps) {
        gWall += static_cast<uint64_t>(s.wallStep);
        gMonotonic += s.passes;
        gWall += s.passes;
        passed += s.passes;
        EXPECT_EQ(clock.ReadWallMicros(), start + passed) << s.what;
        EXPECT_EQ(clock.ReadElapsedMicros(), passed) << s.what;
        EXPECT_EQ(clock.PeekElapsedMicros(), passed) << s.what;
        EXPECT_EQ(clock.ReadDateMicros(), gWall) << s.what << ": the date is the host's";
    }
}

TEST_F(HostClockTest, AHostClockTurnedVirtualStartsAtTheVirtualEpochAndIgnoresTheHost) {
    Clock clock(false, kFakeClocks);
    ASSERT_FALSE(clock.IsVirtual());
    clock.UseVirtualTime();
    EXPECT_TRUE(clock.IsVirtual());
    gMonotonic += 10 * kSecond;
    gWall -= kDay;
    EXPECT_EQ(clock.PeekElapsedMicros(), 0u);
    EXPECT_EQ(clock.ReadWallMicros(), Clock::kVirtualEpochMicros + 1);
    EXPECT_EQ(clock.ReadDateMicros(), Clock::kVirtualEpochMicros + 2);
    clock.Sleep(kDay);  // no real sleep: virtual time jumps
    EXPECT_EQ(clock.ReadElapsedMicros(), kDay + 3);
}

TEST(HostSleepTest, LastsAtLeastItsLengthOnTheMonotonicClock) {
    for (uint64_t micros : {0u, 999u, 20000u, 1000001u}) {
        timespec before{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        Clock::HostSleep(micros);
        clock_gettime(CLOCK_MONOTONIC, &after);
        const int64_t took = (after.tv_sec - before.tv_sec) * 1000000 + (after.tv_nsec - before.tv_nsec) / 1000;
        EXPECT_GE(took + 1, static_cast<int64_t>(micros)) << micros;
        EXPECT_LT(took, static_cast<int64_t>(micros) + 500000) << micros;
    }
}

}  // namespace
}  // namespace vgp2x
