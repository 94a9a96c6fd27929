// The window front end under an X server of its own (tests/support/x_server.h): key map (a
// button of two keys held while either is), stylus from the mouse, F12 screenshot, a click kept
// for the next touch read, F12 taking the next free screenshot number, and the refresh that keeps
// in step with the engine's flips. Without a server it must not settle for a text-mode driver,
// and a named driver that shows nothing (dummy) gives no window either: the run turns headless.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "support/display_without_server.h"
#include "support/x_server.h"

namespace vgp2x {
namespace {

namespace fs = std::filesystem;

void PushKey(SDLKey key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void PushMouseButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.type = e.type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    SDL_PushEvent(&e);
}

// Runs in a child process with DISPLAY set: 0 when everything held, else the failed step.
int WindowChecks(const std::string& dir) {
    Settings s;
    s.frontEnd = FrontEndKind::kWindow;
    s.snapshotDir = dir;
    s.logPath.clear();  // standard error, shown when a step fails
    Device device(s, true);
    if (!SDL_GetVideoSurface()) return 10;
    SDL_Surface* window = SDL_GetVideoSurface();
    if (window->w != 640 || window->h != 480) return 11;

    uint16_t* frame = reinterpret_cast<uint16_t*>(device.PhysicalToHost(kFrameBuffer0Phys, kFrameBytes));
    for (uint32_t i = 0; i < kFrameWidth * kFrameHeight; ++i) frame[i] = 0xF800;
    PushKey(SDLK_RETURN, true);
    PushKey(SDLK_UP, true);
    PushKey(SDLK_LEFT, true);
    PushKey(SDLK_F12, true);
    PushMouseButton(100, 60, true);
    device.ioRegisters().Write16(kRegDisplayAddrLow, 0x1000);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);  // present: draws and reads events
    if (device.buttons() != (kButtonStart | kButtonUpLeft)) return 20;
    if (!device.stylusDown()) return 21;
    if (!fs::exists(dir + "/screenshot-001.png")) return 22;
    uint8_t touch[16];
    device.ReadTouchEvent(touch);  // the press was seen, so the release lets go at once

    PushKey(SDLK_RETURN, false);
    PushKey(SDLK_UP, false);
    PushKey(SDLK_ESCAPE, true);
    PushMouseButton(100, 60, false);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    if (device.buttons() != (kButtonLeft | kButtonVolUp | kButtonVolDown)) return 30;
    if (device.stylusDown()) return 31;

    // A button of two host keys (Z and A are both A; Esc and Page Up both hold volume up) is
    // held while either is.
    PushKey(SDLK_LEFT, false);
    PushKey(SDLK_PAGEUP, true);
    PushKey(SDLK_ESCAPE, false);
    PushKey(SDLK_z, true);
    PushKey(SDLK_a, true);
    PushKey(SDLK_a, false);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    if (device.buttons() != (kButtonA | kButtonVolUp)) return 32;
    PushKey(SDLK_z, false);
    PushKey(SDLK_PAGEUP, false);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    if (device.buttons() != 0) return 33;

    // The window shows the frame at 2x.
    SDL_LockSurface(window);
    Uint8 r = 0, g = 0, b = 0;
    const Uint32 pixel = static_cast<Uint32*>(window->pixels)[479 * (window->pitch / 4) + 639];
    SDL_GetRGB(pixel, window->format, &r, &g, &b);
    SDL_UnlockSurface(window);
    if (r != 255 || g != 0 || b != 0) return 40;
    return 0;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a child's run left: how it ended and what it wrote (standard output and error, the
// device log), read before its folder went.
struct ChildRun {
    bool exited = false;
    int status = -1;
    std::string out, err, log;
};

// Runs `checks` in a child process, in a fresh folder under /tmp that is removed afterwards, with
// its standard output and error in files there; the exit status is what `checks` returns.
ChildRun RunInChild(const char* stem, const std::function<int(const std::string&)>& checks) {
    ChildRun run;
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return run;
    const std::string dir = pattern;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!freopen((dir + "/stdout.txt").c_str(), "w", stdout) || !freopen((dir + "/stderr.txt").c_str(), "w", stderr)) {
            _exit(2);
        }
        const int result = checks(dir);
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        run.exited = WIFEXITED(status);
        run.status = run.exited ? WEXITSTATUS(status) : -1;
    }
    run.out = FileText(dir + "/stdout.txt");
    run.err = FileText(dir + "/stderr.txt");
    run.log = FileText(dir + "/device.log");
    fs::remove_all(dir);
    return run;
}

TEST(WindowFrontEndTest, KeysMouseAndScreenshotUnderXvfb) {
    XServer server;
    REQUIRE_X_SERVER(server);
    const ChildRun run = RunInChild("vgp2x-window", [&server](const std::string& dir) {
        setenv("DISPLAY", server.display().c_str(), 1);
        return WindowChecks(dir);
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << "failed step (see the test's WindowChecks)";
}

// Runs in a child process with DISPLAY at no server and SDL_VIDEODRIVER as given (nullptr:
// unset): 0 when the device went the expected way, else the failed step.
int NoServerChecks(const std::string& dir, const char* driver, bool expectWindow) {
    std::ofstream(dir + "/script.txt") << "wait 1\nquit\n";
    Settings s;
    s.frontEnd = FrontEndKind::kWindow;
    s.script = dir + "/script.txt";
    s.logPath = dir + "/device.log";
    Device device(s, true);
    const char* after = std::getenv("SDL_VIDEODRIVER");
    if ((after == nullptr) != (driver == nullptr) || (after && std::string(after) != driver)) return 10;
    if ((SDL_GetVideoSurface() != nullptr) != expectWindow) return 11;
    if (device.clock().IsVirtual() == expectWindow) return 12;
    if ((device.settings().frontEnd == FrontEndKind::kWindow) != expectWindow) return 13;
    if (expectWindow) return 0;
    // The headless front end runs the script: quit after the first frame.
    device.ioRegisters().Write16(kRegDisplayAddrLow, 0x1000);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    if (device.buttons() != 0) return 20;
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    if (device.buttons() != (kButtonVolUp | kButtonVolDown)) return 21;
    return 0;
}

TEST(WindowFrontEndTest, WithoutAnXServerTheRunIsHeadlessAndWritesNothingOnStandardOutput) {
    struct Case {
        const char* what;
        const char* driver;
        bool window;
    };
    const Case cases[] = {
        {"SDL_VIDEODRIVER unset", nullptr, false},
        {"SDL_VIDEODRIVER empty", "", false},
        {"SDL_VIDEODRIVER=x11", "x11", false},
        {"SDL_VIDEODRIVER=dummy, which shows nothing", "dummy", false},
    };
    const std::string display = DisplayWithoutServer();
    for (const Case& c : cases) {
        const ChildRun run = RunInChild("vgp2x-noserver", [&display, &c](const std::string& dir) {
            setenv("DISPLAY", display.c_str(), 1);
            if (c.driver) setenv("SDL_VIDEODRIVER", c.driver, 1);
            else unsetenv("SDL_VIDEODRIVER");
            return NoServerChecks(dir, c.driver, c.window);
        });
        const std::string& out = run.out;
        const std::string& err = run.err;
        const std::string& log = run.log;
        ASSERT_TRUE(run.exited) << c.what;
        EXPECT_EQ(run.status, 0) << c.what << ": failed step (see NoServerChecks)\n" << log;
        EXPECT_EQ(out, "") << c.what;
        const std::string notice = "vgp2x: no window could be opened; running headless\n";
        if (c.window) {
            EXPECT_EQ(err.find(notice), std::string::npos) << c.what;
        } else {
            EXPECT_NE(err.find(notice), std::string::npos) << c.what << ", standard error:\n" << err;
            EXPECT_NE(log.find(notice), std::string::npos) << c.what << ", log:\n" << log;
            const std::string driver = c.driver && *c.driver ? c.driver : "x11";
            EXPECT_NE(log.find("vgp2x: SDL video (" + driver + "): "), std::string::npos) << c.what << ", log:\n" << log;
        }
    }
}

bool TouchReadIsDown(Device& device) {
    TouchEvent event{};
    device.ReadTouchEvent(reinterpret_cast<uint8_t*>(&event));
    return event.pressure != 0;
}

// Runs in a child process with a window: 0 when everything held, else the failed step. A present
// pumps the window's events and is logged.
int EventChecks(const std::string& dir) {
    std::ofstream(dir + "/screenshot-001.png") << "an older run's";
    Settings s;
    s.frontEnd = FrontEndKind::kWindow;
    s.snapshotDir = dir;
    s.logPath = dir + "/device.log";
    s.logFrames = true;
    Device device(s, true);
    if (!SDL_GetVideoSurface()) return 10;
    auto present = [&device] {
        device.ioRegisters().Write16(kRegDisplayAddrLow, 0x1000);
        device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    };

    // A click whose press and release come in one batch: up now, and found by the next touch
    // read alone.
    PushMouseButton(100, 60, true);
    PushMouseButton(100, 60, false);
    present();
    if (device.stylusDown()) return 20;
    if (!TouchReadIsDown(device)) return 21;
    if (TouchReadIsDown(device)) return 22;

    // A press that was read is let go at once.
    PushMouseButton(100, 60, true);
    present();
    if (!TouchReadIsDown(device)) return 30;
    PushMouseButton(100, 60, false);
    present();
    if (device.stylusDown() || TouchReadIsDown(device)) return 31;

    // Clicks between two reads are one touch, and none is left for a later read.
    for (int click = 0; click < 3; ++click) {
        PushMouseButton(10, 10, true);
        PushMouseButton(10, 10, false);
    }
    present();
    if (!TouchReadIsDown(device)) return 40;
    present();
    if (TouchReadIsDown(device)) return 41;

    // F12 never replaces a file: screenshot-001.png is taken, so the shot is 002, then 003.
    PushKey(SDLK_F12, true);
    present();
    PushKey(SDLK_F12, false);
    PushKey(SDLK_F12, true);
    present();
    if (!fs::exists(dir + "/screenshot-002.png") || !fs::exists(dir + "/screenshot-003.png")) return 50;
    if (FileText(dir + "/screenshot-001.png") != "an older run's") return 51;

    // Every presented frame is logged, in a window as headless.
    const std::string log = FileText(dir + "/device.log");
    if (log.find("vgp2x: frame 1 t=") == std::string::npos || log.find("vgp2x: frame 7 t=") == std::string::npos) return 60;
    return 0;
}

TEST(WindowFrontEndTest, ClicksAreKeptForTheNextReadAndScreenshotsTakeAFreeNumber) {
    XServer server;
    REQUIRE_X_SERVER(server);
    const ChildRun run = RunInChild("vgp2x-events", [&server](const std::string& dir) {
        setenv("DISPLAY", server.display().c_str(), 1);
        return EventChecks(dir);
    });
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << "failed step (see EventChecks)\n" << run.log;
}

}  // namespace
}  // namespace vgp2x
