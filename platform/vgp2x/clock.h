// The device's clock. Headless it is virtual: it starts at a fixed date, advances by the length
// of every sleep and by one microsecond on every read (clock, status register, input), so every
// busy wait ends and a run repeats exactly. In a window it follows the host's monotonic clock, so
// a step of the host's wall clock never stalls or hurries the engine; only the calendar date
// (ReadDateMicros) is the host's wall time. The virtual count is atomic so a read from another
// thread stays defined (the device keeps such threads' sleeps on the host clock, so they do not
// move it).
#pragma once

#include <atomic>
#include <cstdint>

namespace vgp2x {

class Clock {
public:
    // 2010-01-01 00:00:00 UTC, where virtual time starts.
    static constexpr uint64_t kVirtualEpochMicros = 1262304000ull * 1000000ull;

    // The host's clocks in microseconds: monotonic (any origin) and wall (since 1970).
    struct HostClocks {
        uint64_t (*monotonic)();
        uint64_t (*wall)();
    };
    static const HostClocks kSystemClocks;

    explicit Clock(bool virtualTime, HostClocks host = kSystemClocks);

    bool IsVirtual() const { return virtual_; }
    // Turns a host clock into a virtual one starting at its epoch: for the headless run that
    // stands in when no window opens, before anything has read the clock.
    void UseVirtualTime() { virtual_ = true; }

    // Microseconds since 1970 for measuring time (gettimeofday): in a window, the wall time at
    // the device's start carried on by the monotonic clock. A read advances virtual time by 1 us.
    uint64_t ReadWallMicros();
    // The calendar date in microseconds since 1970 (time): in a window, the host's wall clock as
    // it reads now, steps and all; virtual, the same as ReadWallMicros.
    uint64_t ReadDateMicros();
    // Microseconds since the device started (monotonic); a read advances virtual time by 1 us.
    uint64_t ReadElapsedMicros();
    // Elapsed microseconds without advancing anything (for logs and the watchdog).
    uint64_t PeekElapsedMicros() const;
    // One microsecond of virtual time for a status or input read; nothing on the host clock.
    void Tick();
    // Sleeps: virtual time jumps ahead; the host sleeps for real.
    void Sleep(uint64_t micros);
    // A sleep taken on the host clock by someone else (a wait for input): only counted.
    void CountSleep(uint64_t micros) { slept_.fetch_add(micros, std::memory_order_relaxed); }
    // Total microseconds asked for by sleeps so far (what the engine did not spend spinning).
    uint64_t SleptMicros() const { return slept_.load(std::memory_order_relaxed); }
    // A real sleep whatever the kind of clock, measured on the host's monotonic clock.
    static void HostSleep(uint64_t micros);

private:
    bool virtual_;
    HostClocks host_;
    std::atomic<uint64_t> virtualElapsed_{0};
    std::atomic<uint64_t> slept_{0};
    uint64_t hostStart_ = 0;  // monotonic microseconds at construction
    uint64_t wallStart_ = 0;  // wall microseconds at construction
};

}  // namespace vgp2x
