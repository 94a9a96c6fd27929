// ByteArray and StringArray: their block sizes, clearing rules and shared index check.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "runtime/array/byte_array.h"
#include "runtime/array/string_array.h"
#include "support/runtime_error_probe.h"

// Capacity is the size divided by 64, rounded down, plus one block: 63 gives 0 + 1 blocks = 64, 64
// already gives 1 + 1 = 128, and size 0 still gets one block.
TEST(StringArray, CapacityComesInBlocksOf64) {
    struct Case { double size; int32_t capacity; };
    const Case cases[] = {{1, 64}, {63, 64}, {64, 128}, {65, 128}, {26, 64}, {0, 64}};
    for (const Case& c : cases) {
        StringArray a;
        a.Dimension(c.size);
        EXPECT_EQ(a.capacity, c.capacity) << c.size;
        EXPECT_EQ(a.d1, static_cast<int32_t>(c.size));
    }
}

TEST(StringArray, DimensioningAgainEmptiesElementsInPlace) {
    StringArray a;
    a.Dimension(26);
    a.At(0) = "alpha";
    a.At(25) = "omega";
    // Both pointers are kept so the checks below can show that dimensioning again at the same size
    // reuses the array storage and each string's buffer.
    BasicString* storage = a.data;
    const char* buffer = a.At(0).Data();
    a.Dimension(26);
    EXPECT_EQ(a.data, storage);
    EXPECT_STREQ(a.At(0).CStr(), "");
    EXPECT_EQ(a.At(0).Data(), buffer);  // emptied by assignment: the buffer stays
    EXPECT_STREQ(a.At(25).CStr(), "");
    // On a one-dimensional array a second index of 0 is accepted; only a nonzero one raises error
    // 9 below.
    a.At(3, 0) = "kept";
    EXPECT_RUNTIME_ERROR(a.At(26), 9);
    EXPECT_RUNTIME_ERROR(a.At(3, 1), 9);
    // 200 / 64 gives 3 blocks, plus one, so 256.
    a.Dimension(200);  // more room: new storage of empty strings
    EXPECT_EQ(a.capacity, 256);
    EXPECT_STREQ(a.At(3).CStr(), "");
}

TEST(StringArray, CopiesOwnTheirTexts) {
    StringArray a;
    a.Dimension(3, 2);
    a.At(2, 1) = "corner";
    // The copy is taken before the move, so the change made through the moved array must not reach
    // the copy's text.
    StringArray copy(a);
    StringArray moved(std::move(a));
    moved.At(2, 1) = "changed";
    EXPECT_STREQ(copy.At(2, 1).CStr(), "corner");
    EXPECT_EQ(copy.dimensions, 2);
    EXPECT_STREQ(moved.At(2, 1).CStr(), "changed");
}

TEST(StringArray, SizesBeyond32BitsRaiseError7) {
    StringArray a;
    EXPECT_RUNTIME_ERROR(a.Dimension(100000, 100000), 7);
    EXPECT_RUNTIME_ERROR(a.Dimension(300000000), 7);  // count fits, its storage size does not
    EXPECT_RUNTIME_ERROR(a.Dimension(89.139, NAN), 7);  // not a number: no size at all
}

TEST(ByteArray, DimensionRoundsToBlocksAndZeroes) {
    ByteArray a;
    a.Dimension(10, 10);
    // 10 x 10 = 100 elements: one block of 64 rounded down, plus one, gives 128.
    EXPECT_EQ(a.capacity, 128);
    EXPECT_EQ(a.stride1, 10);
    a.At(9, 9) = 0xFF;
    // Element (9, 9) lies at 9 + 9 * stride1 = 99, so the first index runs fastest.
    EXPECT_EQ(a.data[99], 0xFF);
    EXPECT_EQ(a.At(9, 9), 255);  // unsigned elements
    a.Dimension(10, 10);
    EXPECT_EQ(a.At(9, 9), 0);
    EXPECT_RUNTIME_ERROR(a.At(10, 0), 9);
    EXPECT_RUNTIME_ERROR(a.At(0, -1), 9);
    // 70000 x 70000 is about 4.9e9 elements, past 32 bits.
    EXPECT_RUNTIME_ERROR(a.Dimension(70000, 70000), 7);
    EXPECT_RUNTIME_ERROR(a.Dimension(200, NAN), 7);
    EXPECT_EQ(a.capacity, 128);  // left as it was

    ByteArray copy(a);
    a.At(1, 1) = 7;
    EXPECT_EQ(copy.At(1, 1), 0);
}
