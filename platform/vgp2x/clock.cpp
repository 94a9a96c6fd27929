// Virtual and host clock of the device (see clock.h); the host side uses clock_gettime.
#include "platform/vgp2x/clock.h"

#include <cerrno>
#include <ctime>

namespace vgp2x {

namespace {

uint64_t HostMicros(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000ull;
}

}  // namespace

Clock::Clock(bool virtualTime) : virtual_(virtualTime), hostStart_(HostMicros(CLOCK_MONOTONIC)) {}

uint64_t Clock::ReadWallMicros() {
    if (!virtual_) return HostMicros(CLOCK_REALTIME);
    return kVirtualEpochMicros + virtualElapsed_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t Clock::ReadElapsedMicros() {
    if (!virtual_) return HostMicros(CLOCK_MONOTONIC) - hostStart_;
    return virtualElapsed_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t Clock::PeekElapsedMicros() const {
    if (!virtual_) return HostMicros(CLOCK_MONOTONIC) - hostStart_;
    return virtualElapsed_.load(std::memory_order_relaxed);
}

void Clock::Tick() {
    if (virtual_) virtualElapsed_.fetch_add(1, std::memory_order_relaxed);
}

void Clock::Sleep(uint64_t micros) {
    slept_.fetch_add(micros, std::memory_order_relaxed);
    if (virtual_) {
        virtualElapsed_.fetch_add(micros, std::memory_order_relaxed);
        return;
    }
    HostSleep(micros);
}

void Clock::HostSleep(uint64_t micros) {
    timespec ts{static_cast<time_t>(micros / 1000000ull), static_cast<long>((micros % 1000000ull) * 1000ull)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace vgp2x
