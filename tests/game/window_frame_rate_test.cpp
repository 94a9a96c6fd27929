// The whole program in a window of a real X server (Xvfb), driven with xdotool as a player
// would: past the title screens to the menu, which presents a frame every frame time. The device
// log counts the frames presented per second of wall time; the game's rate is 60, also beside a
// busy process on the same processor. The band is wide enough for a loaded test machine and
// far from the 30 a second a display beating against the engine's frame clock gave.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boxhop_run.h"
#include "support/child_process.h"
#include "support/clear_device_settings.h"
#include "support/x_server.h"

namespace {

constexpr double kGameRate = 60.0;
constexpr double kLowest = 54.0;
constexpr double kHighest = 66.0;
constexpr double kMeasuredSeconds = 3.0;

struct Load {
    const char* name;
    bool busyNeighbour;  // a busy process pinned to the game's processor
};

void PrintTo(const Load& load, std::ostream* out) { *out << load.name; }

// The times (seconds) of the frames in a device log.
std::vector<double> FrameTimes(const std::string& log) {
    std::vector<double> times;
    static const std::regex line("vgp2x: frame [0-9]+ t=([0-9]+\\.[0-9]+) crc=");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        times.push_back(std::stod((*it)[1].str()));
    }
    return times;
}

class WindowFrameRateTest : public ProgramFolderTest, public ::testing::WithParamInterface<Load> {
protected:
    WindowFrameRateTest() : ProgramFolderTest("boxhop-framerate") {}

    std::string Log() const { return FileText(folder_ + "/device.log"); }

    // Waits up to `seconds` until the device log's frames satisfy `done`.
    template <typename Done>
    bool WaitForFrames(Done done, double seconds) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (done(FrameTimes(Log()))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_P(WindowFrameRateTest, MenuPresentsSixtyFramesASecondOfWallTime) {
    XServer server;
    REQUIRE_X_SERVER(server);
    REQUIRE_X_TOOL("xdotool");
    const Load load = GetParam();
    const int processor = SomeAllowedProcessor();
    ASSERT_GE(processor, 0);

    ChildProcess busy;
    if (load.busyNeighbour) {
        ASSERT_TRUE(busy.Start([processor] {
            if (!PinToProcessor(processor)) return 2;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (std::chrono::steady_clock::now() < until) {
            }
            return 0;
        }));
    }

    const std::string display = server.display();
    ChildProcess game;
    ASSERT_TRUE(game.Start([this, &display, &load, processor] {
        if (chdir(folder_.c_str()) != 0) return 120;
        if (load.busyNeighbour && !PinToProcessor(processor)) return 121;
        ClearDeviceSettings();
        setenv("DISPLAY", display.c_str(), 1);
        setenv("VGP2X_MODE", "window", 1);
        setenv("VGP2X_MODEL", "F100", 1);  // the title screens go on with a key
        setenv("VGP2X_LOG_FRAMES", "1", 1);
        setenv("VGP2X_LOG", "device.log", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr)) return 122;
        execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
        return 127;
    }));

    // Three Start presses: past the splash, the title and the model screen to the menu. A key
    // is held a moment so the engine, which polls, sees it down.
    std::string out;
    const std::string keys = "export DISPLAY=" + display +
                             "; w=$(timeout 30 xdotool search --sync --name Quorbel | head -n 1); "
                             "[ -n \"$w\" ] || exit 1; timeout 10 xdotool windowfocus --sync \"$w\" || exit 2; "
                             "for i in 1 2 3; do xdotool keydown Return; sleep 0.15; xdotool keyup Return; sleep 0.4; done";
    ASSERT_EQ(RunCommand(keys, out), 0) << "the window did not show or take the keys\n" << out << FileText(folder_ + "/err.txt");
    ASSERT_TRUE(WaitForFrames([](const std::vector<double>& times) { return times.size() >= 60; }, 20.0))
        << "the menu did not come\n" << Log() << FileText(folder_ + "/err.txt");
    // The measured seconds and the quarter second left out all come after the menu's: the log
    // holds frames that far on, so only frames of the menu are counted.
    const double menu = FrameTimes(Log()).back();
    ASSERT_TRUE(WaitForFrames(
        [menu](const std::vector<double>& times) { return times.back() >= menu + kMeasuredSeconds + 0.5; }, 60.0))
        << "the menu stopped presenting\n" << Log();

    // The quit signal ends the run as the quit keys do.
    ASSERT_TRUE(game.Signal(SIGTERM));
    ASSERT_TRUE(game.Wait(30.0)) << "the game did not end after SIGTERM";
    EXPECT_TRUE(game.exited());
    EXPECT_EQ(game.status(), 0) << FileText(folder_ + "/err.txt");
    busy.Signal(SIGKILL);

    // The frames of the last seconds before the signal, leaving out its last quarter second.
    const std::vector<double> times = FrameTimes(Log());
    ASSERT_FALSE(times.empty());
    const double end = times.back() - 0.25;
    const double start = end - kMeasuredSeconds;
    ASSERT_GE(start, menu);
    int frames = 0;
    for (double t : times) frames += t >= start && t < end;
    const double rate = frames / kMeasuredSeconds;
    std::cout << "[ frame rate ] " << load.name << ": " << rate << " frames a second of wall time ("
              << rate / kGameRate << " of the game's " << kGameRate << ")\n";
    RecordProperty("frames_per_second", std::to_string(rate));
    EXPECT_GE(rate, kLowest) << frames << " frames in " << kMeasuredSeconds << " s";
    EXPECT_LE(rate, kHighest) << frames << " frames in " << kMeasuredSeconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Loads, WindowFrameRateTest,
                         ::testing::Values(Load{"idle", false}, Load{"busy neighbour", true}),
                         [](const ::testing::TestParamInfo<Load>& row) {
                             return std::string(row.param.busyNeighbour ? "BesideABusyProcess" : "Idle");
                         });

}  // namespace
