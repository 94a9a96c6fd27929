// The watch on the window's map (see window_show_watch.h).
#include "platform/vgp2x/window_show_watch.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <system_error>
#include <utility>


namespace vgp2x {

namespace {

// Sets the calling thread's signal mask for as long as it lives, and puts the old one back.
class SignalMaskFor {
public:
    explicit SignalMaskFor(const sigset_t& mask) { pthread_sigmask(SIG_SETMASK, &mask, &before_); }
    ~SignalMaskFor() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalMaskFor(const SignalMaskFor&) = delete;
    SignalMaskFor& operator=(const SignalMaskFor&) = delete;

private:
    sigset_t before_;
};

}  // namespace

WindowShowWatch::WindowShowWatch(DeviceLog& log, unsigned long window, std::function<void()> destroyed)
    : window_(window), destroyed_(std::move(destroyed)) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Display* display = window_ && wake_ >= 0 ? XOpenDisplay(nullptr) : nullptr;
    if (display) {
        // A window already gone fails the look (the error is the window's, kept for its pump).
        XSelectInput(display, window_, StructureNotifyMask);
        XWindowAttributes attributes;
        goneAtStart_ = !XGetWindowAttributes(display, window_, &attributes);
        display_ = display;
    }
    sigset_t all;
    sigfillset(&all);
    const SignalMaskFor blocked(all);  // the thread is made with this mask
    try {
        thread_ = std::thread([this, &log] { Watch(log); });
    } catch (const std::system_error&) {
        // No watch: the wait goes on unwatched, as SDL's own.
    }
}

WindowShowWatch::~WindowShowWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    const uint64_t one = 1;
    if (wake_ >= 0 && write(wake_, &one, sizeof one) < 0) {
    }
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
    if (wake_ >= 0) close(wake_);
}

bool WindowShowWatch::Destroyed() {
    auto* const display = static_cast<Display*>(display_);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window_) return true;
    }
    return false;
}

void WindowShowWatch::Watch(DeviceLog& log) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kWindowShowSeconds);
    bool told = false;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (done_) return;
        }
        if (display_ && window_ && (goneAtStart_ || Destroyed())) {
            destroyed_();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!told && now >= until) {
            told = true;
            log.Notice("the window was not shown within %u s: the window manager has not mapped it; still waiting "
                       "(a quit signal ends the run)",
                       kWindowShowSeconds);
        }
        pollfd p[2] = {{wake_, POLLIN, 0}, {display_ ? ConnectionNumber(static_cast<Display*>(display_)) : -1, POLLIN, 0}};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        // Without the eventfd the end is seen at the next look, a moment later.
        const int rest = wake_ >= 0 ? -1 : 100;
        poll(p, 2, told ? rest : static_cast<int>(std::min<int64_t>(left > 0 ? left : 0, wake_ >= 0 ? left : 100)));
    }
}

}  // namespace vgp2x
