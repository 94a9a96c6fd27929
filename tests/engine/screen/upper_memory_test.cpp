// The upper memory allocator's edge cases: first fit from block 0, sizes in whole blocks, the
// reserved runs, bad pointers and their messages; and its indexed first fit against the walk
// over the table it replaced, on seeded sequences of allocations and frees.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/screen/upper_memory.h"
#include "headless_device.h"
#include "support/upper_block_walk.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Formats a pointer with %p to build the expected messages.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Each test starts on a table with only the reserved runs and leaves the table as it found it.
class UpperMemoryTest : public ::testing::Test {
protected:
    // Upper memory is set up once for the suite, and its start-up line is captured so it does not
    // reach the output.
    static void SetUpTestSuite() {
        UseHeadlessDevice();
        CaptureStdout();
        ASSERT_EQ(InitUpperMem(), 1);
        GetCapturedStdout();
    }
    // In the table, a run's length in blocks is stored at its first block and 0 everywhere else,
    // so writing each reserved run's length at its first block recreates the reserved-only layout.
    void SetUp() override {
        std::memcpy(saved_, gUpperBlocks, sizeof saved_);
        std::memset(gUpperBlocks, 0, sizeof gUpperBlocks);
        for (const UpperReservedRun& run : kUpperReservedRuns) gUpperBlocks[run.firstBlock] = int32_t(run.blocks);
        // The allocator keeps an index built from the table, so it has to be rebuilt after any
        // direct write to gUpperBlocks.
        ReindexUpperBlocks();
    }
    // Restores the table saved in SetUp and rebuilds the index, so later tests and the screen
    // suite see their allocations unchanged.
    void TearDown() override {
        std::memcpy(gUpperBlocks, saved_, sizeof saved_);
        ReindexUpperBlocks();
    }

    // Static storage, so the copy of the table is not made per fixture object.
    static UpperBlockTable saved_;
};

UpperBlockTable UpperMemoryTest::saved_;

// This reopens upper memory, so gUpperBase may change. Every check reads it afresh. Block 0x4404
// maps to 0x2000000 + 0x4404 × 1024 = 0x3101000.
TEST_F(UpperMemoryTest, SetUpPrintsTheBaseAndReservesTheFourRuns) {
    CloseUpperMem();
    EXPECT_EQ(gUpperBase, nullptr);
    CaptureStdout();
    ASSERT_EQ(InitUpperMem(), 1);
    EXPECT_EQ(GetCapturedStdout(), "Got /dev/mem at " + Hex(gUpperBase) + "\n");
    EXPECT_EQ(GetUpperSize(gUpperBase + 0x4000 * 1024), 512 * 1024);
    EXPECT_EQ(GetUpperSize(gUpperBase + 0x4404 * 1024), 150 * 1024);
    EXPECT_EQ(GetUpperSize(gUpperBase + 0x4E04 * 1024), 150 * 1024);
    EXPECT_EQ(GetUpperSize(gUpperBase + 0x5800 * 1024), 32 * 1024);
    EXPECT_EQ(GetUpperPhysAddr(gUpperBase + 0x4404 * 1024), 0x3101000u);
    CaptureStdout();
    EXPECT_EQ(InitUpperMem(), 1) << "a second set-up does nothing";
    EXPECT_EQ(GetCapturedStdout(), "");
}

// A block is 1,024 bytes, and a size takes its size rounded up to whole blocks, placed at the
// lowest free run. For example, 1,025 bytes takes blocks 2 and 3, so the next 1,024 lands at block
// 4, and 3,000 takes blocks 5 to 7.
TEST_F(UpperMemoryTest, AllocationsAreWholeBlocksFirstFit) {
    struct Case {
        uint32_t size;
        int32_t bytes;
        uint32_t block;
    };
    const Case cases[] = {{1, 1024, 0}, {1, 1024, 1}, {1025, 2048, 2}, {1024, 1024, 4}, {3000, 3072, 5}};
    for (const Case& c : cases) {
        uint8_t* p = static_cast<uint8_t*>(UpperMalloc(c.size));
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(p, gUpperBase + c.block * 1024) << c.size;
        EXPECT_EQ(GetUpperSize(p), c.bytes) << c.size;
        EXPECT_EQ(GetUpperPhysAddr(p), 0x2000000u + c.block * 1024) << c.size;
    }
    EXPECT_EQ(GetUpperSize(gUpperBase + 3 * 1024), 0) << "inside a run";
}

// a holds blocks 0 and 1, and b holds block 2. After a is freed, 3,000 bytes needs 3 blocks and
// goes to block 3. 1,500 bytes fits the 2-block hole. The single block goes to 6, four blocks
// after b.
TEST_F(UpperMemoryTest, FreedRunIsReusedByTheNextRequestThatFits) {
    void* a = UpperMalloc(2048);
    void* b = UpperMalloc(1024);
    UpperFree(a);
    EXPECT_EQ(UpperMalloc(3000), gUpperBase + 3 * 1024) << "too big for the hole at block 0";
    EXPECT_EQ(UpperMalloc(1500), a) << "fits the hole";
    EXPECT_EQ(UpperMalloc(1), static_cast<uint8_t*>(b) + 4 * 1024);
}

// The reserved run at block 0x4000 caps the first free run at 0x4000 blocks, which is 16 MB. No
// later gap holds 0x4001 blocks.
TEST_F(UpperMemoryTest, LargestRunBeforeTheReservedAreaIsSixteenMegabytes) {
    CaptureStdout();
    EXPECT_EQ(UpperMalloc(16 * 1024 * 1024 + 1), nullptr) << "no free run of 0x4001 blocks exists";
    EXPECT_EQ(GetCapturedStdout(), "UpperMalloc out of mem!");
    void* exact = UpperMalloc(16 * 1024 * 1024);
    EXPECT_EQ(exact, gUpperBase);
}

// The block count is ((size - 1) >> 10) + 1, so size 0 wraps to 0xFFFFFFFF >> 10, plus 1, which is
// 4,194,304 blocks. The zeroed allocation reuses block 0, which was dirtied with 0xEE across all
// 1,024 bytes.
TEST_F(UpperMemoryTest, ZeroBytesAndZeroedAllocations) {
    CaptureStdout();
    EXPECT_EQ(UpperMalloc(0), nullptr) << "0 bytes asks for 4,194,304 blocks";
    EXPECT_EQ(GetCapturedStdout(), "UpperMalloc out of mem!") << "no line end";
    uint8_t* dirty = static_cast<uint8_t*>(UpperMalloc(100));
    std::memset(dirty, 0xEE, 1024);
    UpperFree(dirty);
    uint8_t* clean = static_cast<uint8_t*>(UpperMallocZeroed(100));
    ASSERT_EQ(clean, dirty);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(clean[i], 0) << i;
    EXPECT_EQ(clean[100], 0xEE) << "only size bytes are cleared";
}

// A pointer into the middle of a run's first block still frees that run, with a "delete error"
// line. The other pointers lie outside the table and change nothing. Block 0 is marked as used
// again before each case.
TEST_F(UpperMemoryTest, BadPointersAreReportedOnStandardError) {
    struct Case {
        const char* name;
        void* p;
        std::string message;
        bool freesBlock0;
    };
    uint8_t* base = gUpperBase;
    const Case cases[] = {
        {"inside the first block", base + 5, "delete error: " + Hex(base + 5) + "\n", true},
        {"33 MB above the base", base + 33 * 1024 * 1024,
         "UpperFree of not UpperMalloced mem: " + Hex(base + 33 * 1024 * 1024) + "\n", false},
        {"null", nullptr, "UpperFree of not UpperMalloced mem: " + Hex(nullptr) + "\n", false},
        {"below the base", base - 1024, "UpperFree of not UpperMalloced mem: " + Hex(base - 1024) + "\n", false},
    };
    for (const Case& c : cases) {
        gUpperBlocks[0] = 1;
        ReindexUpperBlocks();
        CaptureStderr();
        UpperFree(c.p);
        EXPECT_EQ(GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(gUpperBlocks[0], c.freesBlock0 ? 0 : 1) << c.name;
    }
    CaptureStderr();
    EXPECT_EQ(GetUpperSize(base + 33 * 1024 * 1024), -1);
    EXPECT_EQ(GetCapturedStderr(), "GetUpperSize of not UpperMalloced mem: " + Hex(base + 33 * 1024 * 1024) + "\n");
}

// Freeing the first or the last block of a reserved run leaves its length unchanged. Block 0x449A
// is 0x4404 + 150 (0x96), the first block after the first frame buffer. The gap from 0x4200 to
// 0x4403 holds exactly 0x204 blocks.
TEST_F(UpperMemoryTest, ReservedRunsCannotBeFreed) {
    for (const UpperReservedRun& run : kUpperReservedRuns) {
        for (uint32_t block : {run.firstBlock, run.firstBlock + run.blocks - 1}) {
            uint8_t* p = gUpperBase + size_t(block) * 1024;
            CaptureStderr();
            UpperFree(p);
            EXPECT_EQ(GetCapturedStderr(), "UpperFree of reserved mem: " + Hex(p) + "\n");
            EXPECT_EQ(gUpperBlocks[run.firstBlock], int32_t(run.blocks)) << "run at block " << run.firstBlock;
        }
    }
    // The frame buffers stay out of reach of later allocations.
    void* p = UpperMalloc(16 * 1024 * 1024);
    ASSERT_EQ(p, gUpperBase);
    EXPECT_EQ(UpperMalloc(0x205 * 1024), gUpperBase + size_t(0x449A) * 1024)
        << "too big for the gap before the first frame buffer: placed after it";
    EXPECT_EQ(UpperMalloc(0x204 * 1024), gUpperBase + size_t(0x4200) * 1024) << "fills that gap exactly";
}

// The runs fill every gap between the reserved runs: 0x4E9A is 0x4E04 + 150, and 0x5820 is 0x5800
// + 32. Only the last 10 blocks stay free, so a request for 11 is refused instead of running past
// the end of the table.
TEST_F(UpperMemoryTest, RunNeverSpansTheEndOfTheTable) {
    // Fill everything up to the last 10 blocks, then ask for 11.
    const uint32_t start = 0x5820;
    gUpperBlocks[0] = 0x4000;
    gUpperBlocks[0x4200] = 0x204;
    gUpperBlocks[0x449A] = 0x4E04 - 0x449A;
    gUpperBlocks[0x4E9A] = 0x5800 - 0x4E9A;
    gUpperBlocks[start] = int32_t(kUpperBlockCount - 10 - start);
    ReindexUpperBlocks();
    CaptureStdout();
    EXPECT_EQ(UpperMalloc(11 * 1024), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "UpperMalloc out of mem!");
    EXPECT_EQ(UpperMalloc(10 * 1024), gUpperBase + size_t(kUpperBlockCount - 10) * 1024);
}

// The fixed seed makes the 20,000 steps the same on every run. model is changed in step with the
// real table, and WalkFirstFit over it gives the block that walk would pick, or kUpperBlockCount
// when none fits. Both outputs are captured to swallow out-of-memory and delete-error lines.
TEST_F(UpperMemoryTest, SameBlocksAsTheWalkOverTheTable) {
    std::mt19937 random(20261216);
    UpperBlockTable model;
    std::memcpy(model, gUpperBlocks, sizeof model);
    std::vector<uint8_t*> held;
    int placed = 0, refused = 0;
    std::string mismatch;
    CaptureStdout();
    CaptureStderr();
    for (int step = 0; step < 20000; ++step) {
        const uint32_t kind = random() % 10;
        if (kind < 6) {
            // Mostly sprite-sized requests, some large, now and then 0 bytes (never fits).
            const uint32_t size = kind < 4 ? 1 + random() % 4096 : kind == 4 ? 1 + random() % (2 << 20) : random() % 3;
            // The same rounding as the allocator. A 0-byte request wraps to 4,194,304 blocks, so
            // the walk finds no run.
            const uint32_t blocks = ((size - 1u) >> 10) + 1u;
            const uint32_t b = WalkFirstFit(model, blocks);
            uint8_t* p = static_cast<uint8_t*>(UpperMalloc(size));
            uint8_t* const expected = b == kUpperBlockCount ? nullptr : gUpperBase + size_t(b) * 1024;
            if (p != expected) {
                // Reported once the captured output is released.
                mismatch = "step " + std::to_string(step) + ", " + std::to_string(size) + " bytes: block " +
                           std::to_string(b) + " expected, got " + Hex(p);
                break;
            }
            if (p == nullptr) {
                ++refused;
                continue;
            }
            // The model records the run the same way the table does, as its length at its first
            // block.
            model[b] = static_cast<int32_t>(blocks);
            held.push_back(p);
            ++placed;
        } else if (!held.empty()) {
            // A held run by its start, by a pointer a little into it, or a block inside it
            // (which starts no run and frees nothing).
            const size_t i = random() % held.size();
            uint8_t* p = held[i];
            const uint32_t how = random() % 8;
            if (how == 0) p += 1 + random() % 1023;
            // This happens only for runs longer than one block, so the pointer stays inside the
            // run at its second block, where no run starts.
            if (how == 1 && GetUpperSize(p) > 1024) p += 1024;
            // Integer division maps a pointer 1 to 1,023 bytes into the first block back to the
            // run's start. Zeroing a block that starts no run leaves the model unchanged.
            const uint32_t block = static_cast<uint32_t>((p - gUpperBase) / 1024);
            UpperFree(p);
            model[block] = 0;
            // When the pointer was moved to the second block nothing was freed, so the run stays
            // in held.
            if (how != 1 || p == held[i]) {
                held[i] = held.back();
                held.pop_back();
            }
        }
    }
    GetCapturedStdout();
    GetCapturedStderr();
    ASSERT_EQ(mismatch, "");
    // After all the steps, the model and the real table must match byte for byte. The two counts
    // show that both successful and refused allocations happened many times.
    EXPECT_EQ(std::memcmp(model, gUpperBlocks, sizeof model), 0);
    EXPECT_GT(placed, 5000);
    EXPECT_GT(refused, 500);
}

}  // namespace
