// The whole program in windows of a real X server (Xvfb), driven with xdotool as a player would.
// A screen that waits for a key costs less processor time than the animated menu (before: about
// twice as much), and one with a held key that types nothing less than three menus (before: a
// whole core, six menus); a window destroyed by another client, on a waiting screen or on one
// showing frames, ends the run as closing it does; a lost X server is one line and the engine's
// own end; every short press of a key at the menu, which looks at the keys every tenth frame,
// moves the choice once, and a key held across several looks moves it at each.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boxhop_run.h"
#include "support/child_process.h"
#include "support/clear_device_settings.h"
#include "support/processor_seconds.h"
#include "support/x_server.h"

namespace {

constexpr double kMeasuredSeconds = 3.0;

// The CRCs of the frames in a device log, in order.
std::vector<std::string> FrameCrcs(const std::string& log) {
    std::vector<std::string> crcs;
    static const std::regex line("vgp2x: frame [0-9]+ t=[0-9.]+ crc=([0-9a-f]+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        crcs.push_back((*it)[1].str());
    }
    return crcs;
}

// How often the shown frame changed from one frame to the next: at the still menu, the moves of
// its arrow.
int Changes(const std::vector<std::string>& crcs, size_t from) {
    int changes = 0;
    for (size_t i = from + 1; i < crcs.size(); ++i) changes += crcs[i] != crcs[i - 1];
    return changes;
}

bool WaitUntil(const std::function<bool()>& ready, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class WindowWaitRunTest : public ProgramFolderTest {
protected:
    WindowWaitRunTest() : ProgramFolderTest("boxhop-window-wait") {}

    // One run of the program, F100 (the screens go on with keys), with its own log and window.
    struct Game {
        ChildProcess process;
        std::string name;    // its files: <name>.log, <name>-out.txt, <name>-err.txt
        std::string window;  // the X window id
    };

    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (!server_.running()) {
            if (RunningOnCi()) FAIL() << "on CI the window tests must run: " << server_.why();
            GTEST_SKIP() << server_.why();
        }
        REQUIRE_X_TOOL("xdotool");
    }

    std::string Log(const Game& game) const { return FileText(folder_ + "/" + game.name + ".log"); }
    std::string Err(const Game& game) const { return FileText(folder_ + "/" + game.name + "-err.txt"); }
    size_t Frames(const Game& game) const { return FrameCrcs(Log(game)).size(); }
    // How many screens have waited for input so far.
    size_t Waits(const Game& game) const {
        const std::string log = Log(game);
        size_t count = 0;
        for (size_t at = log.find("waiting for input"); at != std::string::npos; at = log.find("waiting for input", at + 1)) {
            ++count;
        }
        return count;
    }

    // xdotool on the test's server; its output (a window id) in *out.
    bool Xdo(const std::string& arguments, std::string* out = nullptr) const {
        std::string text;
        const bool ok = RunCommand("DISPLAY=" + server_.display() + " timeout 30 xdotool " + arguments, text) == 0;
        if (out) *out = text.substr(0, text.find('\n'));
        return ok;
    }

    // Starts the program and waits until its window stands and shows a frame.
    void Start(Game& game, const std::string& name) {
        game.name = name;
        const std::string display = server_.display();
        std::string before;
        Xdo("search --name Quorbel", &before);
        ASSERT_TRUE(game.process.Start([this, &display, &name] {
            if (chdir(folder_.c_str()) != 0) return 120;
            ClearDeviceSettings();
            setenv("DISPLAY", display.c_str(), 1);
            setenv("VGP2X_MODE", "window", 1);
            setenv("VGP2X_MODEL", "F100", 1);
            setenv("VGP2X_LOG_FRAMES", "1", 1);
            setenv("VGP2X_LOG", (name + ".log").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!std::freopen((name + "-out.txt").c_str(), "w", stdout) ||
                !std::freopen((name + "-err.txt").c_str(), "w", stderr)) {
                return 122;
            }
            execl(program_.c_str(), program_.c_str(), static_cast<char*>(nullptr));
            return 127;
        }));
        // The newest window is this run's: xdotool lists windows in the order they were made.
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::string all;
                RunCommand("DISPLAY=" + server_.display() + " xdotool search --name Quorbel | tail -n 1", all);
                game.window = all.substr(0, all.find('\n'));
                return !game.window.empty() && game.window != before && Waits(game) > 0;
            },
            30.0))
            << "no window waiting on its first screen\n" << Err(game);
    }

    // Three Start presses take a run past the splash, title and model screens to the menu; each
    // is made once the screen before it waits.
    void ToTheMenu(Game& game) {
        ASSERT_TRUE(Xdo("windowfocus --sync " + game.window));
        for (size_t screen = 1; screen <= 3; ++screen) {
            ASSERT_TRUE(WaitUntil([&] { return Waits(game) >= screen; }, 20.0)) << "screen " << screen << "\n" << Log(game);
            ASSERT_TRUE(Xdo("key Return"));
        }
        const size_t shown = Frames(game);
        ASSERT_TRUE(WaitUntil([&] { return Frames(game) >= shown + 30; }, 20.0)) << "the menu did not come";
    }

    // Processor seconds each run used over the same stretch of wall time.
    std::vector<double> ProcessorSecondsOver(const std::vector<const Game*>& games) const {
        std::vector<double> used;
        for (const Game* game : games) used.push_back(-ProcessorSecondsOf(game->process.pid()));
        std::this_thread::sleep_for(std::chrono::duration<double>(kMeasuredSeconds));
        for (size_t i = 0; i < games.size(); ++i) used[i] += ProcessorSecondsOf(games[i]->process.pid());
        return used;
    }

    // Destroys the run's window as another client would, and expects the run's own end.
    void DestroyAndExpectTheQuit(Game& game) {
        ASSERT_TRUE(Xdo("windowclose " + game.window));
        ASSERT_TRUE(game.process.Wait(30.0)) << game.name << " went on without its window";
        EXPECT_TRUE(game.process.exited());
        EXPECT_EQ(game.process.status(), 0) << Err(game);
        EXPECT_EQ(Err(game), "") << "no raw X message, nothing at all";
        EXPECT_NE(Log(game).find("vgp2x: the window was destroyed; quitting as closing the window does\n"),
                  std::string::npos)
            << Log(game);
    }

    XServer server_;
};

TEST_F(WindowWaitRunTest, WaitingCostsLessThanTheMenuAndADestroyedWindowQuits) {
    Game menu, waiting;
    Start(waiting, "waiting");  // stays on the splash screen, waiting for a key
    Start(menu, "menu");
    ToTheMenu(menu);
    std::vector<double> used = ProcessorSecondsOver({&menu, &waiting});
    const double idleRatio = used[1] / used[0];

    ASSERT_TRUE(Xdo("windowfocus --sync " + waiting.window));
    ASSERT_TRUE(Xdo("keydown s"));  // the X button: a key that types nothing
    used = ProcessorSecondsOver({&menu, &waiting});
    ASSERT_TRUE(Xdo("keyup s"));
    const double heldRatio = used[1] / used[0];

    std::cout << "[ processor ] waiting screen / menu: " << idleRatio << "; with a held key / menu: " << heldRatio
              << " (menu " << used[0] / kMeasuredSeconds << " of a core)\n";
    RecordProperty("waiting_to_menu", std::to_string(idleRatio));
    RecordProperty("held_key_to_menu", std::to_string(heldRatio));
    EXPECT_LT(idleRatio, 0.5);
    EXPECT_LT(heldRatio, 3.0);

    DestroyAndExpectTheQuit(waiting);
    DestroyAndExpectTheQuit(menu);
}

TEST_F(WindowWaitRunTest, EveryShortPressAtTheMenuMovesTheChoiceOnce) {
    Game game;
    Start(game, "presses");
    ToTheMenu(game);
    const size_t start = FrameCrcs(Log(game)).size() - 1;
    // Ten taps, each far shorter than the menu's ten frames between looks at the keys.
    constexpr int kTaps = 10;
    for (int tap = 0; tap < kTaps; ++tap) ASSERT_TRUE(Xdo("keydown Down sleep 0.02 keyup Down sleep 0.4"));
    size_t shown = Frames(game);
    ASSERT_TRUE(WaitUntil([&] { return Frames(game) >= shown + 30; }, 20.0));
    std::vector<std::string> crcs = FrameCrcs(Log(game));
    EXPECT_EQ(Changes(crcs, start), kTaps);

    // Held for more than three looks: a move at each.
    const size_t held = crcs.size() - 1;
    ASSERT_TRUE(Xdo("keydown Down sleep 0.6 keyup Down"));
    shown = Frames(game);
    ASSERT_TRUE(WaitUntil([&] { return Frames(game) >= shown + 30; }, 20.0));
    EXPECT_GE(Changes(FrameCrcs(Log(game)), held), 3);

    ASSERT_TRUE(game.process.Signal(SIGTERM));
    ASSERT_TRUE(game.process.Wait(30.0));
}

// The server goes away under a waiting run: one line on standard error, then the engine's own end,
// which does its saves (the trace's "shutdown").
TEST_F(WindowWaitRunTest, LostServerIsOneLineAndTheEnginesEnd) {
    if (!server_.owned()) GTEST_SKIP() << "the server QUORBEL_TEST_DISPLAY names is not the test's to stop";
    Game game;
    Start(game, "lost");
    server_.Stop();
    ASSERT_TRUE(game.process.Wait(30.0)) << "the run went on without its server";
    EXPECT_TRUE(game.process.exited());
    EXPECT_EQ(game.process.status(), 1);
    EXPECT_EQ(Err(game), "vgp2x: the connection to the X display was lost; the run ends (status 1)\n");
    EXPECT_NE(FileText(folder_ + "/lost-out.txt").find("shutdown\n"), std::string::npos);
}

}  // namespace
