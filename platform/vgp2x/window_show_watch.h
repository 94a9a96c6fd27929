// The window's map is waited for by SDL without a bound, and a window manager may take the map
// request and never answer (hung, crashed in its start, or waiting for the user to place the
// window). The watch says so in the device log once the window is not shown within
// kWindowShowSeconds; the wait goes on, and a quit signal ends the run as anywhere (the program
// cannot begin its end yet, so the grace ends it).
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/vgp2x/device_log.h"

namespace vgp2x {

constexpr unsigned kWindowShowSeconds = 5;

class WindowShowWatch {
public:
    // Starts watching: a thread of its own, with every signal blocked, so none is taken there.
    explicit WindowShowWatch(DeviceLog& log);
    // The window is shown, or its start failed: the watch ends.
    ~WindowShowWatch();
    WindowShowWatch(const WindowShowWatch&) = delete;
    WindowShowWatch& operator=(const WindowShowWatch&) = delete;

private:
    void Watch(DeviceLog& log);

    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace vgp2x
