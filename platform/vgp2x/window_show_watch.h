// The window's map is waited for by SDL without a bound, and a window manager may take the map
// request and never answer (hung, crashed in its start, or waiting for the user to place the
// window). The watch says so in the device log once the window is not shown within
// kWindowShowSeconds; the wait goes on, and a quit signal ends the run as anywhere (the program
// cannot begin its end yet, so the grace ends it). A window destroyed meanwhile (by the window
// manager, or another client) is never shown: the watch tells its owner, which takes it as
// closed.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

#include "platform/vgp2x/device_log.h"

namespace vgp2x {

constexpr unsigned kWindowShowSeconds = 5;

class WindowShowWatch {
public:
    // Starts watching `window` (an X window id; 0 when unknown: the time alone is watched) on a
    // connection of its own: a thread of its own, with every signal blocked, so none is taken
    // there. The caller's signal mask is the same after it, whatever happens. `destroyed` is
    // called on that thread once the window is destroyed; the watch ends then.
    WindowShowWatch(DeviceLog& log, unsigned long window, std::function<void()> destroyed);
    // The window is shown, or its start failed: the watch ends.
    ~WindowShowWatch();
    WindowShowWatch(const WindowShowWatch&) = delete;
    WindowShowWatch& operator=(const WindowShowWatch&) = delete;

private:
    void Watch(DeviceLog& log);
    // Whether the window was destroyed, of what the connection has read.
    bool Destroyed();

    void* display_ = nullptr;  // the watch's own X connection (an Xlib Display), or none
    unsigned long window_ = 0;
    bool goneAtStart_ = false;  // destroyed before the watch began
    std::function<void()> destroyed_;
    int wake_ = -1;            // an eventfd: the watch ends
    std::mutex mutex_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace vgp2x
