// The whole program in windows of a real X server (Xvfb), driven with xdotool as a player would.
// A screen that waits for a key costs less processor time than the animated menu, also with a key
// held through it (one that types nothing, or the one that ended the screen before); a window
// destroyed by another client, on a waiting screen or on one showing frames, ends the run as
// closing it does; a lost X server or a killed X connection is one line and the engine's own end;
// every short press of a key at the menu, which looks at the keys every tenth frame, moves the
// choice once, a diagonal let go arm by arm too, and a key held across several looks moves it at
// each; on waits for a key back to back, every tap is one new screen, however short the taps and
// the gaps between them; a key pressed for another window never presses, with a window manager
// or without.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "boxhop_run.h"
#include "engine/commands/graphics_commands.h"
#include "shell/engine_lifecycle.h"
#include "shell/input_commands.h"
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

// The last line of a program's output (RightEachFrame's "right held" or "right up").
std::string LastLine(const std::string& out) {
    const size_t end = out.rfind('\n');
    if (end == std::string::npos) return "";
    const size_t start = out.rfind('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    return out.substr(from, end - from);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

bool WaitUntil(const std::function<bool()>& ready, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program of waits for a key back to back, each screen a colour of its own: every key typed is
// one new screen. Runs in the child process, in the window the environment names.
int BackToBackWaits() {
    if (InitEngine(0, 0, "", 0, "BackToBackWaits") != 0) return 91;
    for (int screen = 0;; ++screen) {
        FillBox(0, 0, 320, 240, (screen * 0x3F1D27) & 0xFFFFFF);
        FinishFrame();
        WaitForKey();
    }
}

// Says each change of the Right key as the program finds it, one look a frame ("right held",
// "right up"), after a first screen that waits for a key.
int RightEachFrame() {
    if (InitEngine(0, 0, "", 0, "RightEachFrame") != 0) return 91;
    FinishFrame();
    WaitForKey();
    constexpr double kScanRight = 205;
    int shown = -1;
    for (;;) {
        const int held = IsKeyDown(kScanRight) != 0 ? 1 : 0;
        if (held != shown) {
            std::printf("right %s\n", held ? "held" : "up");
            std::fflush(stdout);
            shown = held;
        }
        FinishFrame();
    }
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
    size_t Waits(const Game& game) const { return Count(Log(game), "waiting for input"); }

    // xdotool on the test's server; its output (a window id) in *out.
    bool Xdo(const std::string& arguments, std::string* out = nullptr) const {
        std::string text;
        const bool ok = RunCommand("DISPLAY=" + server_.display() + " timeout 30 xdotool " + arguments, text) == 0;
        if (out) *out = text.substr(0, text.find('\n'));
        return ok;
    }

    // Starts the program (the game, or `program` run in the child) and waits until its window
    // stands and its first screen waits for input.
    void Start(Game& game, const std::string& name, int (*program)() = nullptr) {
        game.name = name;
        const std::string display = server_.display();
        std::string before;
        Xdo("search --name Quorbel", &before);
        ASSERT_TRUE(game.process.Start([this, &display, &name, program] {
            if (chdir(folder_.c_str()) != 0) return 120;
            ClearDeviceSettings();
            setenv("DISPLAY", display.c_str(), 1);
            setenv("VGP2X_MODE", "window", 1);
            setenv("VGP2X_MODEL", "F100", 1);
            setenv("VGP2X_LOG_FRAMES", "1", 1);
            setenv("VGP2X_LOG", (folder_ + "/" + name + ".log").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!std::freopen((name + "-out.txt").c_str(), "w", stdout) ||
                !std::freopen((name + "-err.txt").c_str(), "w", stderr)) {
                return 122;
            }
            if (program) return program();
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

    void RightPressedElsewhere(const Game& game, const std::string& away, const std::string& back);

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

    // Return takes the splash on to the title screen, which waits with the key still down.
    ASSERT_TRUE(Xdo("keydown Return"));
    ASSERT_TRUE(WaitUntil([&] { return Waits(waiting) >= 2; }, 20.0)) << "the title did not wait\n" << Log(waiting);
    used = ProcessorSecondsOver({&menu, &waiting});
    ASSERT_TRUE(Xdo("keyup Return"));
    const double typedHeldRatio = used[1] / used[0];
    EXPECT_EQ(Waits(waiting), 2u) << "the held key was typed again (the X server's key repeat)";

    std::cout << "[ processor ] waiting screen / menu: " << idleRatio << "; with a held key / menu: " << heldRatio
              << "; with the key that ended the screen before / menu: " << typedHeldRatio << " (menu "
              << used[0] / kMeasuredSeconds << " of a core)\n";
    RecordProperty("waiting_to_menu", std::to_string(idleRatio));
    RecordProperty("held_key_to_menu", std::to_string(heldRatio));
    RecordProperty("typed_key_held_to_menu", std::to_string(typedHeldRatio));
    EXPECT_LT(idleRatio, 1.0);
    EXPECT_LT(heldRatio, 1.0);
    EXPECT_LT(typedHeldRatio, 1.0);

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

    // Ten diagonals, each shorter than the ten frames between looks and let go arm by arm (Right
    // 10 ms before Down): the stick went from down-right to down, one push, one move each.
    const size_t diagonals = FrameCrcs(Log(game)).size() - 1;
    for (int tap = 0; tap < kTaps; ++tap) {
        ASSERT_TRUE(Xdo("keydown Down keydown Right sleep 0.1 keyup Right sleep 0.01 keyup Down sleep 0.4"));
    }
    shown = Frames(game);
    ASSERT_TRUE(WaitUntil([&] { return Frames(game) >= shown + 30; }, 20.0));
    EXPECT_EQ(Changes(FrameCrcs(Log(game)), diagonals), kTaps);

    ASSERT_TRUE(game.process.Signal(SIGTERM));
    ASSERT_TRUE(game.process.Wait(30.0));
}

struct TapPattern {
    const char* name;
    const char* key;  // xdotool's name of the key
    int downMs;
    int upMs;  // from a release to the next press
};

// Ten taps of one key in a row, each timed by xdotool on its own; the program waits for a key
// back to back, so every tap is one new screen.
TEST_F(WindowWaitRunTest, EveryTapOnWaitsBackToBackIsOneNewScreen) {
    const std::vector<TapPattern> rows = {
        {"return 30 ms down, 50 ms apart", "Return", 30, 50},
        {"return 30 ms down, 100 ms apart", "Return", 30, 100},
        {"down arrow 30 ms down, one refresh apart", "Down", 30, 17},
        {"A 10 ms down, 10 ms apart", "a", 10, 10},
        {"X 100 ms down, one refresh apart", "x", 100, 17},
    };
    constexpr int kTaps = 10;
    Game game;
    Start(game, "taps", BackToBackWaits);
    ASSERT_TRUE(Xdo("windowfocus --sync " + game.window));
    for (const TapPattern& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t start = FrameCrcs(Log(game)).size() - 1;
        std::string taps;
        for (int tap = 0; tap < kTaps; ++tap) {
            taps += std::string(" keydown --delay 0 ") + row.key + " sleep " + std::to_string(row.downMs / 1000.0) +
                    " keyup --delay 0 " + row.key + " sleep " + std::to_string(row.upMs / 1000.0);
        }
        ASSERT_TRUE(Xdo(taps));
        // Settled: the newest screen waits for input, and all the taps have shown or never will.
        const auto settled = [&] {
            const size_t frames = Frames(game);
            return frames >= start + 1 + kTaps &&
                   Log(game).find("waiting for input after frame " + std::to_string(frames) + "\n") != std::string::npos;
        };
        WaitUntil(settled, 10.0);
        EXPECT_EQ(Changes(FrameCrcs(Log(game)), start), kTaps);
    }
    ASSERT_TRUE(game.process.Signal(SIGTERM));
    ASSERT_TRUE(game.process.Wait(30.0));
    EXPECT_EQ(game.process.status(), 0) << Err(game);
}

// Right pressed while the keys go to another window (`away`), still held when `back` gives them
// to the window again: the program finds it up for a second (60 frames, the server's repeats
// included), until it is let go and pressed again in the window.
void WindowWaitRunTest::RightPressedElsewhere(const Game& game, const std::string& away, const std::string& back) {
    const std::string out = folder_ + "/" + game.name + "-out.txt";
    ASSERT_TRUE(Xdo(away));
    ASSERT_TRUE(Xdo("keydown Right"));
    ASSERT_TRUE(Xdo(back));
    const size_t held = Count(FileText(out), "right held"), shown = Frames(game);
    ASSERT_TRUE(WaitUntil([&] { return Frames(game) >= shown + 60; }, 20.0));
    EXPECT_EQ(Count(FileText(out), "right held"), held) << "a key pressed for another window pressed";
    ASSERT_TRUE(Xdo("keyup Right keydown Right"));
    EXPECT_TRUE(WaitUntil([&] { return LastLine(FileText(out)) == "right held"; }, 20.0)) << "pressed again, not seen";
    ASSERT_TRUE(Xdo("keyup Right"));
    EXPECT_TRUE(WaitUntil([&] { return LastLine(FileText(out)) == "right up"; }, 20.0));
}

// Without a window manager the keys follow the pointer, and no focus event says they left: a key
// let go with the pointer outside the window is let go for the program too, and one pressed
// outside and still held when the pointer comes back presses nothing.
TEST_F(WindowWaitRunTest, KeysLetGoOutsideTheWindowAreLetGoAndKeysPressedOutsideNeverPress) {
    Game game;
    Start(game, "outside", RightEachFrame);
    const auto now = [&] { return LastLine(FileText(folder_ + "/outside-out.txt")); };
    const std::string inside = "mousemove --sync --window " + game.window + " 100 100";
    ASSERT_TRUE(Xdo(inside));
    ASSERT_TRUE(Xdo("key Return"));
    ASSERT_TRUE(WaitUntil([&] { return now() == "right up"; }, 20.0)) << Log(game);

    ASSERT_TRUE(Xdo("keydown Right"));
    ASSERT_TRUE(WaitUntil([&] { return now() == "right held"; }, 20.0));
    ASSERT_TRUE(Xdo("mousemove --sync 790 590 keyup Right"));
    EXPECT_TRUE(WaitUntil([&] { return now() == "right up"; }, 20.0)) << "let go outside, still held";

    // Elsewhere again (a move to where the pointer is already would wait for a motion that never comes).
    RightPressedElsewhere(game, "mousemove --sync 700 500", inside);

    ASSERT_TRUE(game.process.Signal(SIGTERM));
    ASSERT_TRUE(game.process.Wait(30.0));
    EXPECT_EQ(game.process.status(), 0) << Err(game);
}

// Under a window manager (openbox): a key pressed while the window was minimized, or unmapped,
// and held as it is shown and activated again, presses nothing.
TEST_F(WindowWaitRunTest, KeysPressedWhileAnotherWindowHadTheFocusNeverPress) {
    REQUIRE_X_TOOL("openbox");
    ChildProcess manager;
    const std::string display = server_.display(), ready = folder_ + "/openbox-ready";
    const std::string sayReady = "touch '" + ready + "'";
    ASSERT_TRUE(manager.Start([&display, &sayReady] {
        setenv("DISPLAY", display.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 122;
        execlp("openbox", "openbox", "--sm-disable", "--startup", sayReady.c_str(), static_cast<char*>(nullptr));
        return 127;
    }));
    // A window mapped while the manager starts may never be shown: the game starts once it runs.
    ASSERT_TRUE(WaitUntil([&] { return access(ready.c_str(), F_OK) == 0; }, 30.0)) << "openbox did not start";
    Game game;
    Start(game, "managed", RightEachFrame);
    const std::string activate = "windowactivate --sync " + game.window;
    ASSERT_TRUE(Xdo(activate));
    ASSERT_TRUE(Xdo("key Return"));
    const std::string out = folder_ + "/managed-out.txt";
    ASSERT_TRUE(WaitUntil([&] { return LastLine(FileText(out)) == "right up"; }, 20.0)) << Log(game);

    RightPressedElsewhere(game, "windowminimize --sync " + game.window, activate);
    RightPressedElsewhere(game, "windowunmap --sync " + game.window, "windowmap --sync " + game.window + " " + activate);

    ASSERT_TRUE(game.process.Signal(SIGTERM));
    ASSERT_TRUE(game.process.Wait(30.0));
    EXPECT_EQ(game.process.status(), 0) << Err(game);
}

// The server goes away under a waiting run, or another client closes the run's connection to it
// (xdotool windowkill): one line on standard error, then the engine's own end, which does its
// saves (the trace's "shutdown").
TEST_F(WindowWaitRunTest, LostServerIsOneLineAndTheEnginesEnd) {
    const bool owned = server_.owned();
    for (const bool killServer : {false, true}) {
        if (killServer && !owned) break;  // the server QUORBEL_TEST_DISPLAY names is not the test's to stop
        SCOPED_TRACE(killServer ? "server stopped" : "connection killed");
        Game game;
        Start(game, killServer ? "lost" : "killed");
        if (killServer) server_.Stop();
        else ASSERT_TRUE(Xdo("windowkill " + game.window));
        ASSERT_TRUE(game.process.Wait(30.0)) << "the run went on without its server";
        EXPECT_TRUE(game.process.exited());
        EXPECT_EQ(game.process.status(), 1);
        EXPECT_EQ(Err(game), "vgp2x: the connection to the X display was lost; the run ends (status 1)\n");
        EXPECT_NE(FileText(folder_ + "/" + game.name + "-out.txt").find("shutdown\n"), std::string::npos);
    }
}

}  // namespace
