// The watch on the window's map (see window_show_watch.h).
#include "platform/vgp2x/window_show_watch.h"

#include <pthread.h>

#include <chrono>
#include <csignal>

namespace vgp2x {

WindowShowWatch::WindowShowWatch(DeviceLog& log) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);  // the thread is made with this mask
    thread_ = std::thread([this, &log] { Watch(log); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WindowShowWatch::~WindowShowWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    thread_.join();
}

void WindowShowWatch::Watch(DeviceLog& log) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_.wait_for(lock, std::chrono::seconds(kWindowShowSeconds), [this] { return done_; })) return;
    log.Notice("the window was not shown within %u s: the window manager has not mapped it; still waiting "
               "(a quit signal ends the run)",
               kWindowShowSeconds);
}

}  // namespace vgp2x
