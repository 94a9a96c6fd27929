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
    ++virtualElapsed_;
    return kVirtualEpochMicros + virtualElapsed_;
}

uint64_t Clock::ReadElapsedMicros() {
    if (!virtual_) return HostMicros(CLOCK_MONOTONIC) - hostStart_;
    return ++virtualElapsed_;
}

uint64_t Clock::PeekElapsedMicros() const {
    if (!virtual_) return HostMicros(CLOCK_MONOTONIC) - hostStart_;
    return virtualElapsed_;
}

void Clock::Tick() {
    if (virtual_) ++virtualElapsed_;
}

void Clock::Sleep(uint64_t micros) {
    if (virtual_) {
        virtualElapsed_ += micros;
        return;
    }
    timespec ts{static_cast<time_t>(micros / 1000000ull), static_cast<long>((micros % 1000000ull) * 1000ull)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace vgp2x
