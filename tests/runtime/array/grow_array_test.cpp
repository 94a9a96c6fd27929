// GrowArray: the growth rule, the copy rule and the release.
#include <gtest/gtest.h>

#include <string>

#include "runtime/array/grow_array.h"
#include "support/runtime_error_probe.h"

TEST(GrowArray, CapacityFollowsTheGrowthRule) {
    struct Case { int32_t step, first; int64_t needed, capacity; };
    // Beyond first, the capacity is needed rounded down to a multiple of step, plus one step: 513
    // gives 512 + 128 = 640, 640 gives 768, and with 16/8 a need of 31 gives 16 + 16 = 32. A need
    // up to first takes first.
    const Case cases[] = {
        {128, 512, 1, 512},    {128, 512, 512, 512},  {128, 512, 513, 640},
        {128, 512, 640, 768},  {128, 512, 4096, 4224}, {16, 8, 8, 8},
        {16, 8, 9, 16},        {16, 8, 31, 32},       {1, 1, 1, 1},
        {1, 1, 7, 8},          {32, 32, 33, 64},
    };
    for (const Case& c : cases) {
        GrowArray<int> array(c.step, c.first);
        array.Reserve(c.needed);
        EXPECT_EQ(array.Capacity(), c.capacity) << c.step << "/" << c.first << " needing " << c.needed;
        // Reserve makes room only; the count stays 0.
        EXPECT_EQ(array.Count(), 0);
    }
}

TEST(GrowArray, AppendingKeepsElementsAcrossGrowth) {
    GrowArray<std::string> array(16, 8);
    int32_t capacitiesSeen[3] = {};
    for (int i = 0; i < 40; ++i) {
        array.Append(std::to_string(i));
        if (i == 6) capacitiesSeen[0] = array.Capacity();
        if (i == 8) capacitiesSeen[1] = array.Capacity();
        if (i == 39) capacitiesSeen[2] = array.Capacity();
    }
    EXPECT_EQ(capacitiesSeen[0], 8);
    EXPECT_EQ(capacitiesSeen[1], 16);  // count 9 > 8: 9 rounded down to 16s, plus 16
    // After 40 appends: 40 rounded down to 16s is 32, plus 16 is 48.
    EXPECT_EQ(capacitiesSeen[2], 48);
    ASSERT_EQ(array.Count(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(array[i], std::to_string(i));
}

TEST(GrowArray, AppendingAnElementOfItselfSurvivesGrowth) {
    // With step 1 and first 1, every append past the first grows the storage, so array[0] refers
    // into storage that the append replaces; the checks show the value still arrives intact.
    GrowArray<std::string> array(1, 1);
    array.Append("first element, long enough to live on the heap");
    for (int i = 0; i < 5; ++i) array.Append(array[0]);
    for (const std::string& s : array) EXPECT_EQ(s, array[0]);
}

TEST(GrowArray, AssignmentTakesStorageByTheRuleForTheSourceCapacity) {
    GrowArray<int> source(128, 512);
    source.SetCount(600);  // capacity 640
    for (int i = 0; i < 600; ++i) source[i] = i * 3;

    GrowArray<int> larger(16, 8);
    larger = source;  // 640 is at least 0: new storage by 16/8 for 640 -> 656
    EXPECT_EQ(larger.Capacity(), 656);
    ASSERT_EQ(larger.Count(), 600);
    // 599 * 3 = 1797.
    EXPECT_EQ(larger[599], 1797);

    // Reserving 2000 here gives 1920 + 128 = 2048, room beyond the source's 640.
    GrowArray<int> roomy(128, 512);
    roomy.Reserve(2000);  // 2048
    roomy = source;       // the source's 640 is below 2048: storage kept
    EXPECT_EQ(roomy.Capacity(), 2048);
    EXPECT_EQ(roomy.Count(), 600);
    EXPECT_EQ(roomy[10], 30);

    GrowArray<int> copy(source);
    EXPECT_EQ(copy.Count(), 600);
    EXPECT_EQ(copy[599], 1797);
    source[599] = -1;
    EXPECT_EQ(copy[599], 1797);  // storage is not shared
}

TEST(GrowArray, ReleaseFreesAndMoveLeavesTheSourceEmpty) {
    GrowArray<int> array;
    array.SetCount(3);
    // Release frees the storage and returns the array to its empty state; the Append below shows
    // it stays usable.
    array.Release();
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Capacity(), 0);

    array.Append(7);
    GrowArray<int> moved(std::move(array));
    EXPECT_EQ(moved.Count(), 1);
    EXPECT_EQ(moved[0], 7);
    EXPECT_EQ(array.Count(), 0);  // NOLINT: checking the moved-from state on purpose
    EXPECT_EQ(array.Data(), nullptr);
}

TEST(GrowArray, CapacityBeyond32BitsIsError7) {
    GrowArray<int> array;
    array.Append(5);
    EXPECT_RUNTIME_ERROR(array.Reserve(INT32_MAX), 7);  // rounds up past 2147483647
    EXPECT_RUNTIME_ERROR(array.SetCount(int64_t{3000000000}), 7);
    // A refused growth leaves the count and the elements as they were.
    EXPECT_EQ(array.Count(), 1);
    EXPECT_EQ(array[0], 5);
}
