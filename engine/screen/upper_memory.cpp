// The upper memory allocator (see upper_memory.h), over the virtual GP2X's /dev/mem.
#include "engine/screen/upper_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>

#include "engine/screen/free_run_index.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/os_calls.h"

UpperBlockTable gUpperBlocks;
uint8_t* gUpperBase = nullptr;
int gUpperMemFd = -1;

namespace {

// The free blocks of gUpperBlocks, kept in step with it, so that the first fit is found without
// walking the runs held (tens of thousands with many sprites).
FreeRunIndex<kUpperBlockCount> gFreeBlocks;

// Offset of p into the region as a full pointer difference (a 32-bit difference could wrap a
// pointer far from the region into it); kUpperMemSize or more means outside.
uintptr_t UpperOffset(const void* p) {
    return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(gUpperBase);
}

bool InReservedRun(uint32_t block) {
    for (const UpperReservedRun& run : kUpperReservedRuns) {
        if (block >= run.firstBlock && block < run.firstBlock + run.blocks) return true;
    }
    return false;
}

void* Allocate(uint32_t size) {
    if (!gUpperBase) return nullptr;  // not set up: there is no region to hand out
    const uint32_t blocks = ((size - 1u) >> 10) + 1u;
    const uint32_t b = gFreeBlocks.TakeLowestFit(blocks);
    if (b == gFreeBlocks.kNone) {
        std::printf("UpperMalloc out of mem!");
        return nullptr;
    }
    gUpperBlocks[b] = static_cast<int32_t>(blocks);
    return gUpperBase + size_t(b) * kUpperBlockSize;
}

}  // namespace

int InitUpperMem() {
    if (gUpperBase) return 1;

    int hack = vgp2x::Open("/dev/mmuhack", O_RDWR);
    if (hack < 0) {
        vgp2x::System("/sbin/insmod mmuhack.o");
        hack = vgp2x::Open("/dev/mmuhack", O_RDWR);
    }
    if (hack < 0) std::puts("MMU hack failed");
    else vgp2x::Close(hack);

    gUpperMemFd = vgp2x::Open("/dev/mem", O_RDWR);
    if (gUpperMemFd < 0) {
        std::puts("Can't open /dev/mem");
        return 0;
    }
    void* base = vgp2x::Mmap(nullptr, vgp2x::kUpperMemSize, PROT_READ | PROT_WRITE, MAP_SHARED, gUpperMemFd,
                             vgp2x::kUpperMemPhys);
    if (base == MAP_FAILED) {
        std::puts("Can't map upper memory");
        vgp2x::Close(gUpperMemFd);
        gUpperMemFd = -1;
        return 0;
    }
    gUpperBase = static_cast<uint8_t*>(base);
    std::printf("Got /dev/mem at %p\n", base);

    std::memset(gUpperBlocks, 0, sizeof gUpperBlocks);
    for (const UpperReservedRun& run : kUpperReservedRuns) gUpperBlocks[run.firstBlock] = static_cast<int32_t>(run.blocks);
    ReindexUpperBlocks();
    return 1;
}

void ReindexUpperBlocks() {
    gFreeBlocks.MarkAll(true);
    // The runs as the table is read from block 0: each one's blocks are taken, up to the end.
    for (uint32_t b = 0; b < kUpperBlockCount;) {
        const uint32_t blocks = static_cast<uint32_t>(gUpperBlocks[b]);
        if (blocks == 0) {
            ++b;
            continue;
        }
        const uint32_t taken = std::min(blocks, kUpperBlockCount - b);
        gFreeBlocks.Mark(b, taken, false);
        b += taken;
    }
}

void CloseUpperMem() {
    if (!gUpperBase) return;
    vgp2x::Close(gUpperMemFd);
    gUpperMemFd = -1;
    gUpperBase = nullptr;
}

void* UpperMalloc(uint32_t size) { return Allocate(size); }

void* UpperMallocZeroed(uint32_t size) {
    void* p = Allocate(size);
    if (p) std::memset(p, 0, size);
    return p;
}

void UpperFree(void* p) {
    const uintptr_t off = UpperOffset(p);
    if (!gUpperBase || off >= vgp2x::kUpperMemSize) {
        std::fprintf(stderr, "UpperFree of not UpperMalloced mem: %p\n", p);
        return;
    }
    const uint32_t block = static_cast<uint32_t>(off / kUpperBlockSize);
    // The frame buffers and reserved areas are never handed out, so freeing them is a caller's
    // mistake that would let later allocations overwrite the display.
    if (InReservedRun(block)) {
        std::fprintf(stderr, "UpperFree of reserved mem: %p\n", p);
        return;
    }
    if (off % kUpperBlockSize != 0) std::fprintf(stderr, "delete error: %p\n", p);
    const uint32_t blocks = static_cast<uint32_t>(gUpperBlocks[block]);
    gUpperBlocks[block] = 0;
    if (blocks != 0) gFreeBlocks.Mark(block, std::min(blocks, kUpperBlockCount - block), true);
}

int32_t GetUpperSize(const void* p) {
    const uintptr_t off = UpperOffset(p);
    if (gUpperBase && off < vgp2x::kUpperMemSize) {
        return gUpperBlocks[off / kUpperBlockSize] * static_cast<int32_t>(kUpperBlockSize);
    }
    std::fprintf(stderr, "GetUpperSize of not UpperMalloced mem: %p\n", p);
    return -1;
}

uint32_t GetUpperPhysAddr(const void* p) {
    return static_cast<uint32_t>(UpperOffset(p)) + vgp2x::kUpperMemPhys;
}
