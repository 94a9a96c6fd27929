// The scene3d test program's own operator new and delete: they keep the bytes in use and their
// peak, so a test can bound what a load allocates (also under AddressSanitizer, where the RSS
// says little), and they can be told to fail, so a test can run a load out of memory at any of
// its allocations. Every allocation of the program goes through them; malloc itself does not.
#pragma once

#include <cstdint>

namespace allocationmeter {

// Bytes allocated and not yet freed.
int64_t BytesInUse();
// Starts a new peak at the bytes in use now.
void ResetPeak();
// The most bytes in use since ResetPeak, above what was in use then.
int64_t PeakSinceReset();

// The allocation after the next n succeed fails (null for nothrow new, else std::bad_alloc),
// and every one after it, until StopFailing.
void FailAfter(int64_t n);
void StopFailing();
// Whether an allocation was refused since the last FailAfter.
bool Refused();

}  // namespace allocationmeter
