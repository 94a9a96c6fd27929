// The upper memory allocator's first fit as a plain walk over the block table, from block 0,
// jumping over each run: the reference its index must match (tests) and beat (benchmarks).
#pragma once

#include <cstdint>

#include "engine/screen/upper_memory.h"

// The first gap of `blocks` free blocks; kUpperBlockCount when none.
inline uint32_t WalkFirstFit(const UpperBlockTable& table, uint32_t blocks) {
    uint32_t b = 0;
    while (b < kUpperBlockCount) {
        if (table[b] != 0) {
            b += static_cast<uint32_t>(table[b]);
            continue;
        }
        if (blocks == 1) return b;
        uint32_t k = b + 1;
        const uint32_t end = uint64_t(b) + blocks > kUpperBlockCount ? kUpperBlockCount : b + blocks;
        while (k < end && table[k] == 0) ++k;
        if (k == b + blocks) return b;
        b = k;
    }
    return kUpperBlockCount;
}
