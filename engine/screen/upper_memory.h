// The upper memory allocator: physically contiguous runs of 1 KB blocks from the 32 MB at
// physical 0x2000000 (mapped once through /dev/mem), so that the blitter can read sprite pixels
// by physical address. First fit over a table with one entry per block, found through an index of
// the free blocks in O(log blocks); four runs (the two frame buffers and two reserved areas) are
// never handed out. Leans on the virtual GP2X facade.
#pragma once

#include <cstdint>

constexpr uint32_t kUpperBlockSize = 1024;
constexpr uint32_t kUpperBlockCount = 32768;

// One entry per block: the first block of an allocated run holds the run's length in blocks,
// every other entry is 0.
using UpperBlockTable = int32_t[kUpperBlockCount];
extern UpperBlockTable gUpperBlocks;

extern uint8_t* gUpperBase;  // where the region is mapped; null before set-up and after tear-down
extern int gUpperMemFd;      // the /dev/mem descriptor, -1 when closed

// The runs reserved at set-up.
struct UpperReservedRun {
    uint32_t firstBlock;
    uint32_t blocks;
};
constexpr UpperReservedRun kUpperReservedRuns[] = {
    {0x4000, 512},  // reserved 512 KB at 0x3000000
    {0x4404, 150},  // first frame buffer at 0x3101000
    {0x4E04, 150},  // second frame buffer at 0x3381000
    {0x5800, 32},   // reserved 32 KB at 0x3600000
};

// Set-up: opens the MMU hack (asking for its module once), maps the region and reserves the
// runs. Does nothing when already mapped. Returns 1 when the region is mapped, 0 when /dev/mem
// could not be opened or mapped (reported on standard output).
int InitUpperMem();
// Tear-down: closes the /dev/mem descriptor; the mapping stays until the process ends.
void CloseUpperMem();

// Rebuilds the allocator's index of free blocks from gUpperBlocks: for code that writes the
// table directly (tests). Set-up does it itself.
void ReindexUpperBlocks();

void* UpperMalloc(uint32_t size);         // null when no run fits ("UpperMalloc out of mem!")
void* UpperMallocZeroed(uint32_t size);   // the same, with the first size bytes cleared
void UpperFree(void* p);                  // frees the run that starts at p
int32_t GetUpperSize(const void* p);      // run length in bytes, 0 inside a run, -1 outside
uint32_t GetUpperPhysAddr(const void* p); // physical address of p (no check)
