// The replaceable allocation functions of the scene3d test program, over malloc and free, with
// the counters of allocation_meter.h.
#include "allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocationmeter {
namespace {

// Counts malloc_usable_size of each block, which can exceed the requested size, so the figures
// include the allocator's rounding.
std::atomic<int64_t> gInUse{0};
std::atomic<int64_t> gPeak{0};
// Bytes in use at the last ResetPeak; PeakSinceReset subtracts it.
std::atomic<int64_t> gPeakBase{0};
std::atomic<int64_t> gAllowed{-1};  // allocations left before failing; -1 never fails
std::atomic<bool> gRefused{false};

// Takes one from the allowance with a compare-exchange loop; a failed exchange reloads allowed and
// retries. At 0 the allowance stays 0 and records a refusal, so every later call fails too; -1
// skips the loop.
bool MayAllocate() {
    int64_t allowed = gAllowed.load();
    while (allowed >= 0) {
        if (allowed == 0) {
            gRefused = true;
            return false;
        }
        if (gAllowed.compare_exchange_weak(allowed, allowed - 1)) return true;
    }
    return true;
}

void* Allocate(std::size_t size) {
    if (!MayAllocate()) return nullptr;
    // A zero-size request asks malloc for 1 byte, so new still gets a non-null block.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) return nullptr;
    // Free subtracts the usable size of the same block, so the counter returns to its old value.
    const int64_t now = gInUse += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeak.load();
    // Raises the peak only while now exceeds it; a failed exchange reloads peak, so a concurrent
    // higher peak ends the loop.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Free(void* p) {
    if (p == nullptr) return;
    gInUse -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

int64_t BytesInUse() { return gInUse.load(); }

void ResetPeak() {
    gPeakBase = gInUse.load();
    gPeak = gPeakBase.load();
}

int64_t PeakSinceReset() { return gPeak.load() - gPeakBase.load(); }

void FailAfter(int64_t n) {
    gRefused = false;
    // A negative n is treated as 0: the very next allocation fails.
    gAllowed = n < 0 ? 0 : n;
}

void StopFailing() { gAllowed = -1; }

bool Refused() { return gRefused.load(); }

}  // namespace allocationmeter

// Throws std::bad_alloc both when the meter refuses and when malloc fails.
void* operator new(std::size_t size) {
    void* p = allocationmeter::Allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// The array form goes through the throwing scalar form, so it is counted and can fail in the same
// way.
void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms pass null through instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocationmeter::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocationmeter::Allocate(size); }
void operator delete(void* p) noexcept { allocationmeter::Free(p); }
void operator delete[](void* p) noexcept { allocationmeter::Free(p); }
// Sized deletes ignore the size; Free subtracts the block's usable size as Allocate counted it.
void operator delete(void* p, std::size_t) noexcept { allocationmeter::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { allocationmeter::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { allocationmeter::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { allocationmeter::Free(p); }
