// Virtual and host clock of the device (see clock.h); the host side uses clock_gettime and
// sleeps with clock_nanosleep on CLOCK_MONOTONIC.
#include "platform/vgp2x/clock.h"

#include <cerrno>
#include <ctime>

namespace vgp2x {

namespace {

// Seconds times a million plus nanoseconds divided by 1000, truncated: tv_sec 5 and tv_nsec 1,999
// give 5,000,001.
uint64_t HostMicros(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000ull;
}

uint64_t MonotonicMicros() { return HostMicros(CLOCK_MONOTONIC); }
uint64_t RealtimeMicros() { return HostMicros(CLOCK_REALTIME); }

}  // namespace

const Clock::HostClocks Clock::kSystemClocks = {MonotonicMicros, RealtimeMicros};

// The host start values are read once here; window-mode reads are offsets from them.
Clock::Clock(bool virtualTime, HostClocks host)
    : virtual_(virtualTime), host_(host), hostStart_(host.monotonic()), wallStart_(host.wall()) {}

uint64_t Clock::ReadWallMicros() {
    if (!virtual_) return wallStart_ + (host_.monotonic() - hostStart_);
    // fetch_add returns the old count, so adding 1 yields the advanced count: each read returns
    // one more than the read before it.
    return kVirtualEpochMicros + virtualElapsed_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t Clock::ReadDateMicros() {
    if (!virtual_) return host_.wall();
    return ReadWallMicros();
}

uint64_t Clock::ReadElapsedMicros() {
    if (!virtual_) return host_.monotonic() - hostStart_;
    return virtualElapsed_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t Clock::PeekElapsedMicros() const {
    if (!virtual_) return host_.monotonic() - hostStart_;
    return virtualElapsed_.load(std::memory_order_relaxed);
}

void Clock::Tick() {
    if (virtual_) virtualElapsed_.fetch_add(1, std::memory_order_relaxed);
}

void Clock::Sleep(uint64_t micros) {
    // Counted in both modes, so SleptMicros holds the sleeps asked for, virtual or real.
    slept_.fetch_add(micros, std::memory_order_relaxed);
    if (virtual_) {
        virtualElapsed_.fetch_add(micros, std::memory_order_relaxed);
        return;
    }
    HostSleep(micros);
}

void Clock::HostSleep(uint64_t micros) {
    // An absolute deadline, so a signal's interruption resumes without stretching the sleep.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Example: tv_nsec 900,000,000 and micros 1,500,000 give nanos 1,400,000,000. The seconds then
    // grow by 1 + 1, and tv_nsec becomes 400,000,000.
    const uint64_t nanos = static_cast<uint64_t>(deadline.tv_nsec) + (micros % 1000000ull) * 1000ull;
    deadline.tv_sec += static_cast<time_t>(micros / 1000000ull + nanos / 1000000000ull);
    deadline.tv_nsec = static_cast<long>(nanos % 1000000000ull);
    // An EINTR retries with the same absolute deadline; any other result ends the loop.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace vgp2x
