// The other commands: one-character texts, the frame-duration and elapsed-time clocks, sleeps
// and busy waits on the virtual GP2X's clock, shell commands in the foreground and background,
// the command line, and the movie stubs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../input/headless_device.h"
#include "engine/commands/other_commands.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/settings/engine_settings.h"
#include "runtime/lib/command_line.h"

namespace {

TEST(CharacterString, TakesTheLowByteOfTheCode) {
    const struct {
        double code;
        const char* text;
    } kCases[] = {{65, "A"}, {321, "A"}, {65.9, "A"}, {97, "a"}, {255, "\xFF"}, {0, ""}, {256, ""}, {-5, ""}};
    for (const auto& c : kCases) EXPECT_STREQ(CharacterString(c.code).CStr(), c.text) << c.code;
}

TEST(FrameDuration, IsTheLastFrameStepsGapAndAtLeastOne) {
    const struct {
        double previous, now, duration;
    } kCases[] = {{1000, 1000, 1.0}, {1000, 1016.5, 16.5}, {1000, 999, 1.0}, {0, 0.25, 0.25}};
    for (const auto& c : kCases) {
        gFrameTimePrevious = c.previous;
        gFrameTimeNow = c.now;
        EXPECT_EQ(GetFrameDuration(), c.duration) << c.previous << " " << c.now;
    }
    // The globals are reset so that later tests do not see the last case's clocks.
    gFrameTimePrevious = gFrameTimeNow = 0;
}

// A 2D device (not opened) for its clock, on the virtual device's clock.
class DeviceClock : public testing::Test {
protected:
    void SetUp() override {
        device_ = &HeadlessDevice();
        // The tests below compare elapsed microseconds exactly, which only works on a clock that
        // moves when the code sleeps. On the host's clock they are skipped.
        if (!device_->clock().IsVirtual()) GTEST_SKIP() << "the virtual device runs on the host's clock";
        // A fresh OpenGLRainbows, never opened, is installed as the global so that SleepMs,
        // FrameClock and ShellCommand reach it. The previous pointer is kept for TearDown.
        screen_ = std::make_unique<OpenGLRainbows>();
        previous_ = gOpenGLRainbows;
        gOpenGLRainbows = screen_.get();
    }
    void TearDown() override {
        // screen_ is set only after the skip check, so the global is restored only when SetUp
        // installed a screen. gStartClock is zeroed because the elapsed-time tests set it.
        if (screen_) gOpenGLRainbows = previous_;
        gStartClock = 0;
    }
    uint64_t Now() const { return device_->clock().PeekElapsedMicros(); }

    vgp2x::Device* device_ = nullptr;
    std::unique_ptr<OpenGLRainbows> screen_;
    OpenGLRainbows* previous_ = nullptr;
};

TEST_F(DeviceClock, SleepMsSleepsTheWholeTime) {
    const struct {
        int32_t ms;
        uint64_t slept;
    } kCases[] = {{1500, 1500000}, {1001, 1001000}, {1, 1000}, {0, 0}, {-5, 0}};
    for (const auto& c : kCases) {
        const uint64_t before = Now();
        SleepMs(c.ms);
        EXPECT_EQ(Now() - before, c.slept) << c.ms;
    }
}

TEST_F(DeviceClock, ElapsedTimeCountsFromTheEndOfStartUp) {
    // Elapsed time counts from gStartClock, so starting it at the current frame clock and sleeping
    // 250 ms should read 250 ms, within 0.01.
    gStartClock = gOpenGLRainbows->FrameClock();
    SleepMs(250);
    EXPECT_NEAR(GetElapsedTime(), 250.0, 0.01);
}

TEST_F(DeviceClock, BusyWaitSpinsOnTheClockWithoutSleeping) {
    gStartClock = gOpenGLRainbows->FrameClock();
    const uint64_t before = Now();
    BusyWaitMs(3);
    EXPECT_GE(Now() - before, 3000u);
    // The upper bound allows 100 microseconds of overshoot past the 3000 that were asked for.
    EXPECT_LT(Now() - before, 3100u) << "the wait went on past its time";
}

TEST_F(DeviceClock, ShellCommandWaitsOrRunsInTheBackground) {
    const struct {
        double wait;
        uint8_t fullScreen;
        const char* after;
        int status;
    } kCases[] = {{1, 1, "exit 7", 7 << 8}, {0, 1, "exit 7 &", 0}, {1, 0, "exit 7", 7 << 8}};
    for (const auto& c : kCases) {
        gOpenGLRainbows->fullScreenFlag = c.fullScreen;
        // The command is rebuilt for each case because the background case changes it in place.
        BasicString command("exit 7");
        double status = -1;
        // ShellCommand returns 1.0 whatever the command's exit status.
        EXPECT_EQ(ShellCommand(command, c.wait, 0, status), 1.0);
        EXPECT_STREQ(command.CStr(), c.after) << c.wait;
        EXPECT_EQ(status, c.status) << c.wait;
        EXPECT_EQ(gOpenGLRainbows->fullScreenFlag, c.fullScreen) << "the full-screen flag comes back";
    }
}

TEST(CommandLine, IsACopyOfTheProcesssLine) {
    const char* argv[] = {"./boxhop", "-x"};
    gCommandLine->Assign("");
    // Each argument is followed by a space, so two arguments give "./boxhop -x " with a trailing
    // space. The global is cleared before and after so that no earlier text is joined on.
    AppendCommandLine(2, argv);
    BasicString line = GetCommandLine();
    EXPECT_STREQ(line.CStr(), "./boxhop -x ");
    // GetCommandLine returns its own string: appending to it leaves gCommandLine as it was.
    line.Append("more");
    EXPECT_STREQ(gCommandLine->CStr(), "./boxhop -x ");
    gCommandLine->Assign("");
}

TEST(Movies, OnlyReportThatTheyAreNotSupported) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReportMoviesUnsupported(), 0);
    PLAYMOVIE(BasicString("intro.avi"));
    LOOPMOVIE(BasicString("loop.avi"));
    // The same message is expected three times: once from ReportMoviesUnsupported, once from
    // PLAYMOVIE and once from LOOPMOVIE.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PLAYMOVIE + LOOPMOVIE only on Win32\n"
              "PLAYMOVIE + LOOPMOVIE only on Win32\n"
              "PLAYMOVIE + LOOPMOVIE only on Win32\n");
}

TEST(SmallSettings, PlatformHandleAndOptionFlag) {
    EXPECT_EQ(GetPlatformHandle(), 0);
    EXPECT_EQ(gOptionFlag, 1);
    StoreOptionFlag(0);
    EXPECT_EQ(gOptionFlag, 0);
    // The nonzero value -2 is stored as 1, not as -2.
    StoreOptionFlag(-2);
    EXPECT_EQ(gOptionFlag, 1);
}

}  // namespace
