// No descriptor free for tests: while a DescriptorsExhausted lives no descriptor can be opened,
// as when a session holds them all. The process's limit sits at the lowest free number; the old
// limit comes back when it goes, also after a failed assertion.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        const int lowestFree = dup(0);
        if (lowestFree < 0) return;
        close(lowestFree);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree);
        active_ = setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~DescriptorsExhausted() {
        if (active_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;
    // False where the limit could not be set; the caller then skips.
    bool active() const { return active_; }

private:
    rlimit saved_{};
    bool active_ = false;
};
