// The window front end: an SDL 1.2 window (video subsystem only, through SDL_InitSubSystem; never
// SDL_Init, which would install a crash handler) showing the latched frame buffer at 2x. Host
// keys map to the GP2X buttons, the left mouse button is the stylus, F12 saves a PNG screenshot
// under the next free number. Keys and stylus go to the device as they are now; the device keeps
// a press no read saw for the next read of its button (button_latch.h). A key released where the
// window did not hear it (focus or pointer elsewhere) is released for the program too: on each
// change of focus, pointer entry or mapping, and at every pump while the window is not the one
// the keys go to, the keys are read from the X server itself. A key the window did not hear
// pressed (held when the keys came back) presses nothing until it is let go and pressed again
// here; one held as the window loses the focus is let go then (SDL sends its release). A button
// of several host keys is held while any of them is. Events are read at every present and, at
// most every few milliseconds, at input reads, so the window answers while the engine waits for
// a key; a waiting engine blocks on the X connection instead of polling
// (WaitForInput). A window destroyed by another client (a window manager, xdotool windowclose)
// is a closed one: the quit keys are held from then on, and nothing more is drawn. A lost connection to the X server (the
// server gone, or the connection killed by another client: xdotool windowkill) is one line on
// standard error, then the process exits with status kExitDisplayLost through the
// engine's exit handlers, which do its saves. Unless SDL_VIDEODRIVER names a driver, only drivers
// that open a desktop window are tried: SDL 1.2 left to itself goes on to the console (fbcon) and
// ends its list on text-mode drivers (aalib, caca) that draw the frames as text on standard output,
// where no window was asked for and no run ends. A named driver that shows nothing at all (dummy)
// gives no window either: nobody could see the run or end it, so it becomes the headless run, with
// its script and watchdog.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/exit_statuses.h"
#include "platform/vgp2x/quit_output.h"
#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/front_end.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/quit_signals.h"
#include "platform/vgp2x/stick_lever.h"
#include "platform/vgp2x/window_show_watch.h"

namespace vgp2x {

namespace {

constexpr int kScale = 2;
constexpr int kMaxScreenshots = 1000000;
constexpr uint64_t kPumpIntervalMicros = 4000;

// The host keys of the GP2X buttons: Esc is both volume keys, the quit combination.
struct HostKey {
    SDLKey sdl;
    KeySym x;
    uint32_t buttons;
};
constexpr HostKey kHostKeys[] = {
    {SDLK_UP, XK_Up, kButtonUp},          {SDLK_DOWN, XK_Down, kButtonDown},
    {SDLK_LEFT, XK_Left, kButtonLeft},    {SDLK_RIGHT, XK_Right, kButtonRight},
    {SDLK_RETURN, XK_Return, kButtonStart}, {SDLK_TAB, XK_Tab, kButtonSelect},
    {SDLK_z, XK_z, kButtonA},             {SDLK_a, XK_a, kButtonA},
    {SDLK_x, XK_x, kButtonB},             {SDLK_s, XK_s, kButtonX},
    {SDLK_w, XK_w, kButtonY},             {SDLK_LSHIFT, XK_Shift_L, kButtonL},
    {SDLK_RSHIFT, XK_Shift_R, kButtonR},  {SDLK_PAGEUP, XK_Page_Up, kButtonVolUp},
    {SDLK_PAGEDOWN, XK_Page_Down, kButtonVolDown},
    {SDLK_ESCAPE, XK_Escape, kButtonVolUp | kButtonVolDown},
};
constexpr size_t kHostKeyCount = sizeof kHostKeys / sizeof kHostKeys[0];
static_assert(kHostKeyCount <= 32, "one bit of a mask per host key");
constexpr const char* kWindowDrivers[] = {"x11"};
constexpr const char* kBlindDrivers[] = {"dummy"};

bool ShowsNothing(const char* driver) {
    for (const char* blind : kBlindDrivers) {
        if (std::strcmp(driver, blind) == 0) return true;
    }
    return false;
}

// SDL's video start and stop swap the SIGINT and SIGTERM handlers for a moment (its event loop
// puts its own in, sees ours and puts ours back): the quit signals are held across these two
// calls alone, so one that comes meanwhile waits for our handler rather than being lost. The
// window's map, which a window manager may hold up for ever, is waited for outside them.
bool InitSdlVideo() {
    const QuitSignalsHeld held;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void QuitSdlVideo() {
    const QuitSignalsHeld held;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Starts SDL's video through the driver the user named, else through the first window driver
// that opens; SDL_VIDEODRIVER is put back as it was. False, with SDL's reasons logged, when none
// starts.
bool StartVideo(DeviceLog& log) {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named && *named) {
        if (!InitSdlVideo()) {
            log.Line("SDL video (%s): %s", Echoed(named).c_str(), Echoed(SDL_GetError()).c_str());
            return false;
        }
        char started[32] = "";
        SDL_VideoDriverName(started, sizeof started);
        if (!ShowsNothing(started)) return true;
        log.Line("SDL video (%s): this driver shows no window", started);
        QuitSdlVideo();
        return false;
    }
    const bool wasSet = named != nullptr;
    for (const char* driver : kWindowDrivers) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        const bool started = InitSdlVideo();
        if (wasSet) setenv("SDL_VIDEODRIVER", "", 1);
        else unsetenv("SDL_VIDEODRIVER");
        if (started) return true;
        log.Line("SDL video (%s): %s", driver, Echoed(SDL_GetError()).c_str());
    }
    return false;
}

// Xlib's handlers are process-wide functions of the thread that called Xlib (the engine's, or
// the watch on the window's map): a protocol error is kept for the next pump (a destroyed
// window's, or the first of any other kind, which is said once and otherwise let pass as SDL
// lets some pass); a lost connection ends the run where it is found. They go in before SDL opens
// the display, which puts its own in front of them and passes on to them, so no error of the
// start is Xlib's raw message and exit.
std::atomic<bool> gWindowError{false};
std::atomic<int> gOtherXError{0};
std::atomic<bool> gDisplayLost{false};
std::atomic<bool> gWindowStands{false};  // the front end is made: the device and its engine are
std::atomic<bool> gDestroyedUnshown{false};  // destroyed while it waited for its map: said so
DeviceLog* gWindowLog = nullptr;
thread_local bool tLostHere = false;

int KeepXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        gWindowError = true;
    } else {
        int none = 0;
        gOtherXError.compare_exchange_strong(none, error->error_code);
    }
    return 0;
}

// Xlib exits when this returns. Once the window stands, the exit runs the engine's end (its
// saves) from the exit handlers, where nothing may draw or read events again; once the engine's
// end has begun (its saves made or under way, perhaps from the exit handlers themselves), exit
// must not be entered again. Before, the device is not made yet: nothing of the engine's has
// begun that an end could save, and its exit handlers would make a second device, so the process
// ends at once.
int EndForLostDisplay(Display*) {
    const bool first = !gDisplayLost.exchange(true);
    if (!first && !tLostHere) {
        for (;;) pause();  // another thread found it first and ends the run
    }
    tLostHere = true;
    RequestQuit();  // a lost window is a quit: the end's output is bounded
    if (first && gWindowLog) {
        gWindowLog->Notice("the connection to the X display was lost; the run ends (status %d)", kExitDisplayLost);
    }
    if (!first || QuitIsUnderWay() || !gWindowStands.load()) {
        FinishQuitOutput(AfterQuitOutput::kDiscard);
        std::_Exit(kExitDisplayLost);
    }
    std::exit(kExitDisplayLost);
}

void InstallXHandlers(DeviceLog* log) {
    gWindowLog = log;
    XSetErrorHandler(KeepXError);
    XSetIOErrorHandler(EndForLostDisplay);
}

class WindowFrontEnd final : public FrontEnd {
public:
    WindowFrontEnd(Device& device, SDL_Surface* screen) : device_(device), screen_(screen) {
        gWindowStands = true;
        if (gDestroyedUnshown.exchange(false)) gone_ = closed_ = true;
        WatchWindow();
        InstallXHandlers(&device_.log());  // in place of SDL's, which would clean up its own way
    }

    ~WindowFrontEnd() override {
        gWindowStands = false;
        gWindowLog = nullptr;
        if (!gDisplayLost) QuitSdlVideo();
    }

    void Present(const uint16_t* frame) override {
        if (gDisplayLost) return;
        if (!gone_) Draw(frame);
        Pump();
    }

    void InputRead(bool) override {
        if (gDisplayLost) return;
        const uint64_t now = device_.clock().PeekElapsedMicros();
        if (now - lastPump_ < kPumpIntervalMicros) return;
        Pump();
    }

    bool WaitForInput(uint64_t micros) override {
        if (gDisplayLost || !events_) return false;
        SDL_PumpEvents();
        SDL_Event next;
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 0 && QuitSignalReceived() == 0) {
            // A signal ends the wait too (EINTR); one that came just before it costs one refresh.
            pollfd connection{ConnectionNumber(events_), POLLIN, 0};
            const timespec timeout{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
            ppoll(&connection, 1, &timeout, nullptr);
        }
        Pump();
        return true;
    }

private:
    // Destruction of the window by another client comes as DestroyNotify, which SDL passes on as
    // a window-manager event once asked to.
    void WatchWindow() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return;
        events_ = info.info.x11.display;
        lockX_ = info.info.x11.lock_func;
        unlockX_ = info.info.x11.unlock_func;
        windows_[0] = info.info.x11.wmwindow;
        windows_[1] = info.info.x11.window;
        if (info.info.x11.lock_func) info.info.x11.lock_func();
        for (Window window : windows_) {
            XWindowAttributes attributes;
            if (window && XGetWindowAttributes(events_, window, &attributes)) {
                XSelectInput(events_, window, attributes.your_event_mask | StructureNotifyMask);
            }
        }
        // A held key's repeats come as presses alone, which SDL drops, instead of a release and
        // a press each, which the program would read as a new press.
        // The setting is this connection's own; other clients keep their repeats.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(events_, True, &detectable);
        if (info.info.x11.unlock_func) info.info.x11.unlock_func();
        if (!detectable) device_.log().Line("the X server cannot mark key repeats; a key held long may read as presses");
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }

    bool OurWindow(Window window) const { return window && (window == windows_[0] || window == windows_[1]); }

    // The window can no longer be shown: quit as closing it does.
    void Gone(const char* why) {
        if (gone_) return;
        gone_ = true;
        closed_ = true;
        device_.log().Line("%s; quitting as closing the window does", why);
        StartWindowGoneGrace();
    }

    // Each RGB565 value's pixel in the window's format, made once: mapping per pixel at every
    // present would cost a good part of a frame's time.
    void MakePalette() {
        const SDL_PixelFormat* f = screen_->format;
        palette_.resize(1u << 16);
        for (uint32_t value = 0; value < palette_.size(); ++value) {
            uint8_t rgb[3];
            Rgb565To888(static_cast<uint16_t>(value), rgb);
            palette_[value] = SDL_MapRGB(const_cast<SDL_PixelFormat*>(f), rgb[0], rgb[1], rgb[2]);
        }
    }

    void Draw(const uint16_t* frame) {
        if (SDL_MUSTLOCK(screen_) && SDL_LockSurface(screen_) < 0) return;
        if (palette_.empty()) MakePalette();
        const int bytes = screen_->format->BytesPerPixel;
        for (uint32_t y = 0; y < kFrameHeight; ++y) {
            Uint8* row = static_cast<Uint8*>(screen_->pixels) + y * kScale * screen_->pitch;
            const uint16_t* source = frame + y * kFrameWidth;
            for (uint32_t x = 0; x < kFrameWidth; ++x) {
                const Uint32 pixel = palette_[source[x]];
                for (int sx = 0; sx < kScale; ++sx) Put(row, x * kScale + sx, pixel, bytes);
            }
            // The other rows of the scaled line are copies of the first.
            for (int sy = 1; sy < kScale; ++sy) {
                std::memcpy(row + sy * screen_->pitch, row, static_cast<size_t>(kFrameWidth) * kScale * bytes);
            }
        }
        if (SDL_MUSTLOCK(screen_)) SDL_UnlockSurface(screen_);
        SDL_Flip(screen_);
    }

    static void Put(Uint8* row, uint32_t x, Uint32 pixel, int bytes) {
        switch (bytes) {
        case 4: reinterpret_cast<Uint32*>(row)[x] = pixel; break;
        case 2: reinterpret_cast<Uint16*>(row)[x] = static_cast<Uint16>(pixel); break;
        case 3: {
            Uint8* p = row + x * 3;
            p[0] = static_cast<Uint8>(pixel);
            p[1] = static_cast<Uint8>(pixel >> 8);
            p[2] = static_cast<Uint8>(pixel >> 16);
            break;
        }
        default: row[x] = static_cast<Uint8>(pixel); break;
        }
    }

    void Pump() {
        lastPump_ = device_.clock().PeekElapsedMicros();
        bool focusChanged = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                Key(e.key.keysym.sym, e.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown_ = true;
                    Stylus(e.button.x, e.button.y);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    mouseDown_ = false;
                    device_.SetStylus(false, 0, 0);
                }
                break;
            case SDL_MOUSEMOTION:
                if (mouseDown_) Stylus(e.motion.x, e.motion.y);
                break;
            case SDL_ACTIVEEVENT:
                focusChanged = true;
                break;
            case SDL_QUIT:
                closed_ = true;  // both volume keys from now on: the quit combination
                break;
            case SDL_SYSWMEVENT:
                if (e.syswm.msg->event.xevent.type == DestroyNotify &&
                    OurWindow(e.syswm.msg->event.xevent.xdestroywindow.window)) {
                    Gone("the window was destroyed");
                }
                break;
            default:
                break;
            }
        }
        // Drawing into a destroyed window fails before its DestroyNotify is read.
        if (gWindowError) Gone("the window was destroyed");
        const int otherError = gOtherXError.load();
        if (otherError > 0) {
            char text[96] = "";
            if (events_) XGetErrorText(events_, otherError, text, sizeof text);
            device_.log().Notice("X error %d (%s) in the window; going on", otherError, text);
            gOtherXError = -1;  // said once
        }
        // Without the keys' focus a release may never come as an event: ask the server.
        if (focusChanged || (!KeysComeHere() && (held_ != 0 || mouseDown_))) ReadHeldKeys();
        device_.SetButtons(Word());
    }

    // The keys go to this window: it is mapped, has the input focus and the pointer (without a
    // window manager the keys follow the pointer, and no focus event says it left).
    static bool KeysComeHere() {
        constexpr Uint8 kAll = SDL_APPACTIVE | SDL_APPINPUTFOCUS | SDL_APPMOUSEFOCUS;
        return (SDL_GetAppState() & kAll) == kAll;
    }

    // The keys and the mouse's left button as the X server has them now. A key it has up is up
    // for the program. One it has down that the window did not hear pressed (typed in another
    // window, held when the keys came back) is another window's until it is let go: its presses
    // here (the server's repeats) press nothing, so only a press made in the window presses.
    void ReadHeldKeys() {
        if (!events_) return;
        char map[32] = {};
        if (lockX_) lockX_();
        XQueryKeymap(events_, map);
        uint32_t down = 0;
        for (size_t i = 0; i < kHostKeyCount; ++i) {
            const KeyCode code = XKeysymToKeycode(events_, kHostKeys[i].x);
            if (code != 0 && (map[code / 8] >> (code % 8) & 1)) down |= 1u << i;
        }
        // The stylus likewise: a button let go elsewhere lifts it.
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        const bool lifted = mouseDown_ && windows_[1] &&
                            XQueryPointer(events_, windows_[1], &root, &child, &rootX, &rootY, &x, &y, &buttons) &&
                            !(buttons & Button1Mask);
        if (unlockX_) unlockX_();
        held_ &= down;
        elsewhere_ = down & ~held_;
        if (lifted) {
            mouseDown_ = false;
            device_.SetStylus(false, 0, 0);
        }
    }

    // The stylus at window pixels: down inside the frame, up outside it (an F100 has no touch
    // screen to read, but the device keeps it all the same).
    void Stylus(int wx, int wy) {
        const int x = wx / kScale, y = wy / kScale;
        const bool inside = x >= 0 && y >= 0 && x < int(kFrameWidth) && y < int(kFrameHeight);
        device_.SetStylus(inside, x, y);
    }

    void Key(SDLKey key, bool down) {
        if (key == SDLK_F12) {
            if (down) Screenshot();
            return;
        }
        uint32_t bit = 0;
        for (size_t i = 0; i < kHostKeyCount; ++i) {
            if (kHostKeys[i].sdl == key) bit = 1u << i;
        }
        if (bit == 0) return;
        if (!down) {
            held_ &= ~bit;
            elsewhere_ &= ~bit;
        } else if (!(elsewhere_ & bit)) {
            held_ |= bit;
        }
        // Every key event goes to the device, which keeps a press no read saw.
        device_.SetButtons(Word());
    }

    // The buttons of the host keys held. The stick is one lever: two arrows held together give
    // the diagonal's own bit.
    uint32_t Word() const {
        uint32_t buttons = 0;
        for (size_t i = 0; i < kHostKeyCount; ++i) {
            if (held_ & (1u << i)) buttons |= kHostKeys[i].buttons;
        }
        return StickOfArrows(buttons) | (closed_ ? (kButtonVolUp | kButtonVolDown) : 0);
    }

    // Never over an existing file: the next number whose name is free.
    void Screenshot() {
        const uint16_t* frame = device_.ShownFrame();
        if (!frame) return;
        std::string path;
        bool taken = true;
        while (taken && screenshots_ < kMaxScreenshots) {
            char name[48];
            std::snprintf(name, sizeof name, "screenshot-%03d.png", ++screenshots_);
            path = device_.settings().SnapshotPath(name);
            struct stat st;
            taken = lstat(path.c_str(), &st) == 0;
        }
        std::string error;
        if (taken) device_.log().Line("screenshot failed: every screenshot number is taken");
        else if (WriteFramePng(frame, path, &error)) device_.log().Line("screenshot %s", Echoed(path).c_str());
        else device_.log().Line("screenshot failed: %s", error.c_str());
    }

    Device& device_;
    SDL_Surface* screen_;
    uint64_t lastPump_ = 0;
    uint32_t held_ = 0;       // host keys held (bit i: kHostKeys[i]), each pressed in the window
    uint32_t elsewhere_ = 0;  // host keys held that the window did not hear pressed
    bool mouseDown_ = false;

    bool closed_ = false;
    bool gone_ = false;  // destroyed or failed: nothing is drawn any more
    Display* events_ = nullptr;  // SDL's event connection
    void (*lockX_)() = nullptr;  // and SDL's lock of it
    void (*unlockX_)() = nullptr;
    Window windows_[2] = {0, 0};  // the managed window and SDL's drawing window inside it
    int screenshots_ = 0;
    std::vector<Uint32> palette_;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd(Device& device) {
    // An X server resets when its last client leaves, and SDL's driver probe is such a client: a
    // bare Xvfb, with nobody else connected, then drops the connection SDL opens right after it.
    // A connection of our own, held until the window stands, keeps the server from resetting.
    InstallXHandlers(&device.log());
    Display* keepServer = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    const bool started = StartVideo(device.log());
    SDL_Surface* screen = nullptr;
    if (started) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        const Window managed =
            SDL_GetWMInfo(&info) == 1 && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.wmwindow : 0;
        const WindowShowWatch watch(device.log(), managed, [&device] {
            gDestroyedUnshown = true;
            device.log().Line("the window was destroyed before it was shown; quitting as closing the window does");
            StartWindowGoneGrace();
        });
        screen = SDL_SetVideoMode(kFrameWidth * kScale, kFrameHeight * kScale, 32, SDL_SWSURFACE);
    }
    if (keepServer) XCloseDisplay(keepServer);
    if (!started || !screen) {
        if (started) device.log().Line("SDL window: %s", Echoed(SDL_GetError()).c_str());
        if (started) QuitSdlVideo();
        gWindowLog = nullptr;
        return nullptr;
    }
    SDL_WM_SetCaption("Quorbel - virtual GP2X", nullptr);
    return std::make_unique<WindowFrontEnd>(device, screen);
}

}  // namespace vgp2x
