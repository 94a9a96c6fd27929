// NumberArray: dimensioning, the index check, copies, re-dimensioning and the size guards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "runtime/array/number_array.h"
#include "support/runtime_error_probe.h"

namespace {

// One row of the shape table: four sizes passed to Dimension, then every field the array should
// hold afterwards; inlineStorage tells whether data should point at the array's own inline buffer.
struct ShapeCase {
    double s1, s2, s3, s4;
    int32_t dimensions, d1, d2, d3, d4, stride1, stride2, stride3, capacity;
    bool inlineStorage;
};

}  // namespace

TEST(NumberArray, DimensionSetsSizesStridesAndCapacity) {
    // Capacity is the element count rounded down to a multiple of 8, plus 8: 12 gives 16, 17 gives
    // 24, 2 * 3 * 4 * 5 = 120 gives 128, and capacities up to 16 stay inline. The count uses the
    // untruncated sizes: 2.9 x 3.9 = 11.31 gives 8 + 8 = 16, though the truncated 2 x 3 would fit
    // in 8.
    const ShapeCase cases[] = {
        {3, 0, 0, 0, 1, 3, 0, 0, 0, 3, 0, 0, 8, true},
        {3, 4, 0, 0, 2, 3, 4, 0, 0, 3, 12, 0, 16, true},
        {7, 0, 0, 0, 1, 7, 0, 0, 0, 7, 0, 0, 8, true},
        {8, 0, 0, 0, 1, 8, 0, 0, 0, 8, 0, 0, 16, true},
        {16, 0, 0, 0, 1, 16, 0, 0, 0, 16, 0, 0, 24, false},
        {17, 0, 0, 0, 1, 17, 0, 0, 0, 17, 0, 0, 24, false},
        {2, 3, 4, 5, 4, 2, 3, 4, 5, 2, 6, 24, 128, false},
        {0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, true},
        {0.5, 3, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 8, true},
        {4, 0.5, 0, 0, 2, 4, 0, 0, 0, 4, 0, 0, 8, true},
        {4, -2, 0, 0, 2, 4, -2, 0, 0, 4, -8, 0, 8, true},
        {2.9, 3.9, 0, 0, 2, 2, 3, 0, 0, 2, 6, 0, 16, true},  // 11.31 elements counted
    };
    for (const ShapeCase& c : cases) {
        NumberArray a;
        a.Dimension(c.s1, c.s2, c.s3, c.s4);
        SCOPED_TRACE(testing::Message() << c.s1 << "," << c.s2 << "," << c.s3 << "," << c.s4);
        EXPECT_EQ(a.dimensions, c.dimensions);
        EXPECT_EQ(a.d1, c.d1);
        EXPECT_EQ(a.d2, c.d2);
        EXPECT_EQ(a.d3, c.d3);
        EXPECT_EQ(a.d4, c.d4);
        EXPECT_EQ(a.stride1, c.stride1);
        EXPECT_EQ(a.stride2, c.stride2);
        EXPECT_EQ(a.stride3, c.stride3);
        EXPECT_EQ(a.capacity, c.capacity);
        EXPECT_EQ(a.data == a.inlineStorage, c.inlineStorage);
        // Every slot up to the capacity, not just the counted elements, must read zero.
        for (int32_t e = 0; e < a.capacity; ++e) EXPECT_EQ(a.data[e], 0.0);
    }
}

TEST(NumberArray, FirstIndexRunsFastest) {
    NumberArray a;
    a.Dimension(3, 4);
    a.At(2, 3) = 5;
    // (2, 3) lies at 2 + 3 * stride1 = 2 + 3 * 3 = 11.
    EXPECT_EQ(a.data[11], 5);
    a.Dimension(2, 3, 4, 5);
    a.At(1, 2, 3, 4) = 9;
    EXPECT_EQ(a.data[1 + 2 * 2 + 3 * 6 + 4 * 24], 9);
}

TEST(NumberArray, IndexCheckRaisesError9) {
    struct Case { double s1, s2, s3, s4; int32_t i, j, k, l; bool ok; };
    // Each index must lie below its size, and an index for a dimension the array lacks must be 0,
    // so (3, 1) fails on a ten-element list.
    const Case cases[] = {
        {10, 0, 0, 0, 9, 0, 0, 0, true},   {10, 0, 0, 0, 10, 0, 0, 0, false},
        {10, 0, 0, 0, 3, 1, 0, 0, false},  {10, 0, 0, 0, -1, 0, 0, 0, false},
        {10, 0, 0, 0, 0, 0, 0, -1, false}, {4, 0.5, 0, 0, 3, 0, 0, 0, true},
        {4, 0.5, 0, 0, 3, 1, 0, 0, false}, {0.5, 0, 0, 0, 0, 0, 0, 0, false},
        {0, 3, 0, 0, 0, 0, 0, 0, false},   {3, 4, 0, 0, 2, 3, 0, 0, true},
        {3, 4, 0, 0, 2, 4, 0, 0, false},   {2, 3, 4, 5, 1, 2, 3, 4, true},
        {2, 3, 4, 5, 1, 2, 3, 5, false},   {2, 3, 4, 5, 1, 2, 4, 0, false},
        {4, -2, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        NumberArray a;
        a.Dimension(c.s1, c.s2, c.s3, c.s4);
        SCOPED_TRACE(testing::Message() << "sizes " << c.s1 << "," << c.s2 << "," << c.s3 << "," << c.s4
                                        << " at " << c.i << "," << c.j << "," << c.k << "," << c.l);
        if (c.ok) {
            a.At(c.i, c.j, c.k, c.l) = 1;
            EXPECT_EQ(a.At(c.i, c.j, c.k, c.l), 1);
        } else {
            EXPECT_RUNTIME_ERROR(a.At(c.i, c.j, c.k, c.l), 9);
        }
    }
    // An array never dimensioned has no valid index, not even 0.
    NumberArray never;
    EXPECT_RUNTIME_ERROR(never.At(0), 9);
}

TEST(NumberArray, DimensioningAgainClearsAndReusesStorage) {
    NumberArray a;
    // 30 elements: 24 + 8 = 32 slots, past 16, so the storage is allocated.
    a.Dimension(30);
    double* storage = a.data;
    for (int i = 0; i < 30; ++i) a.At(i) = i + 1;
    // Dimensioning again at a size that fits keeps the allocation and zeroes it.
    a.Dimension(30);
    EXPECT_EQ(a.data, storage);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(a.At(i), 0.0);
    a.Dimension(5);  // smaller: the allocation stays
    EXPECT_EQ(a.data, storage);
    EXPECT_EQ(a.capacity, 32);
    a.Dimension(0.5);  // first size below 1 renews, and 8 fits inline
    EXPECT_EQ(a.data, a.inlineStorage);
    EXPECT_EQ(a.capacity, 8);
}

TEST(NumberArray, SizesBeyond32BitsOrNotNumbersRaiseError7) {
    struct Case { double s1, s2, s3, s4; };
    const Case cases[] = {
        {65536, 65536, 0, 0},           // product 2^32
        {2147483647, 0, 0, 0},          // count fits, its storage count does not
        {600000000, 0, 0, 0},           // 4.8e9 bytes of doubles
        {1e10, 0, 0, 0},                // saturated first size
        {2, 2, 2, INFINITY},
        {46341, 46341, 0, 0},           // just past 2^31 elements
        {NAN, 0, 0, 0},                 // sizes that are not numbers
        {89.139, NAN, 0, 0},
        {3, 4, NAN, 0},
        {3, 4, 2, NAN},
    };
    for (const Case& c : cases) {
        NumberArray a;
        a.Dimension(4);
        // An element set before the refused call shows that the refusal left the array untouched.
        a.At(3) = 8;
        SCOPED_TRACE(testing::Message() << c.s1 << "," << c.s2 << "," << c.s3 << "," << c.s4);
        EXPECT_RUNTIME_ERROR(a.Dimension(c.s1, c.s2, c.s3, c.s4), 7);
        EXPECT_EQ(a.At(3), 8);  // refused before anything changed
    }
}

// A size that is not a number once counted no elements while the stored size kept the old ones,
// so the copy of the kept elements wrote past the new (inline) storage.
TEST(NumberArray, RedimensionToASizeThatIsNotANumberRaisesError7) {
    NumberArray a;
    // 393.585 truncates to 393 rows of 4, so (88, 3) is inside.
    a.Dimension(393.585, 4);
    a.At(88, 3) = 8;
    // The NaN second size must be refused before any element is copied into new storage.
    EXPECT_RUNTIME_ERROR(a.Redimension(89.139, NAN), 7);
    EXPECT_EQ(a.At(88, 3), 8);
}

TEST(NumberArray, DimensionSizeTruncatesItsArgument) {
    NumberArray a;
    a.Dimension(2, 3, 4, 5);
    struct Case { double k, size; };
    // The argument is truncated to a zero-based dimension: 0.7 and NaN pick the first size (2),
    // 1.9 the second (3); -1 and 4 lie outside and give 0.
    const Case cases[] = {{0, 2}, {0.7, 2}, {1.9, 3}, {2, 4}, {3, 5}, {-1, 0}, {4, 0}, {NAN, 2}};
    for (const Case& c : cases) EXPECT_EQ(a.DimensionSize(c.k), c.size) << c.k;
}

TEST(NumberArray, FromListFillsFromZero) {
    const double list[] = {4, 5, 6};
    NumberArray a;
    a.FromList(3, list);
    EXPECT_EQ(a.dimensions, 1);
    EXPECT_EQ(a.d1, 3);
    EXPECT_EQ(a.At(0), 4);
    EXPECT_EQ(a.At(2), 6);
    // A list of 0 values leaves no dimensions at all, so even index 0 fails.
    a.FromList(0, list);
    EXPECT_EQ(a.dimensions, 0);
    EXPECT_RUNTIME_ERROR(a.At(0), 9);
}

TEST(NumberArray, CopyFromCopiesSizesAndElements) {
    // 2 x 3 = 6 elements fit the inline 8; 40 x 3 = 120 need 128 allocated slots.
    for (double rows : {2.0, 40.0}) {  // inline and allocated sources
        NumberArray source;
        source.Dimension(rows, 3);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < 3; ++j) source.At(i, j) = i * 10 + j;
        NumberArray target;
        // The target already has a shape of its own, which the copy must replace.
        target.Dimension(1);
        target.CopyFrom(source);
        EXPECT_EQ(target.d1, source.d1);
        EXPECT_EQ(target.d2, 3);
        EXPECT_EQ(target.dimensions, 2);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(target.At(i, j), i * 10 + j);
        target.CopyFrom(target);  // a self-copy keeps the elements
        EXPECT_EQ(target.At(1, 2), 12);
    }
}

TEST(NumberArray, RedimensionKeepsTheOverlap) {
    struct Case { double oldRows, oldCols, newRows, newCols; };
    // Inline to inline, inline to allocated, allocated to allocated, allocated to inline.
    const Case cases[] = {{3, 4, 2, 5}, {3, 4, 20, 5}, {20, 4, 30, 6}, {20, 4, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldRows << "x" << c.oldCols << " -> " << c.newRows << "x" << c.newCols);
        NumberArray a;
        a.Dimension(c.oldRows, c.oldCols);
        for (int i = 0; i < c.oldRows; ++i)
            for (int j = 0; j < c.oldCols; ++j) a.At(i, j) = 100 * i + j + 1;
        // Strides change with the new first size (3 to 2 or to 20), so kept elements must move to
        // new offsets rather than stay where they lay in memory.
        a.Redimension(c.newRows, c.newCols);
        EXPECT_EQ(a.d1, static_cast<int32_t>(c.newRows));
        EXPECT_EQ(a.d2, static_cast<int32_t>(c.newCols));
        for (int i = 0; i < c.newRows; ++i) {
            for (int j = 0; j < c.newCols; ++j) {
                const bool kept = i < c.oldRows && j < c.oldCols;
                // Only elements inside both the old and the new shape keep their values; all
                // others read 0.
                EXPECT_EQ(a.At(i, j), kept ? 100 * i + j + 1 : 0.0) << i << "," << j;
            }
        }
    }
}

TEST(NumberArray, RedimensionFromOneToTwoDimensionsKeepsTheFirstColumn) {
    NumberArray a;
    a.Dimension(5);
    for (int i = 0; i < 5; ++i) a.At(i) = i + 1;
    a.Redimension(5, 2);  // the old second size is 0: (i, 0) is kept
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.At(i, 0), i + 1);
        EXPECT_EQ(a.At(i, 1), 0);
    }
}

TEST(NumberArray, CopiesAndMovesNeverPointIntoAnotherRecord) {
    // 4 elements stay inline and 100 are allocated, covering both storage kinds.
    for (double size : {4.0, 100.0}) {
        SCOPED_TRACE(size);
        // The source lives on the heap so that resetting it frees its inline buffer too.
        auto source = std::make_unique<NumberArray>();
        source->Dimension(size);
        source->At(3) = 42;

        NumberArray copied(*source);
        NumberArray assigned;
        // 50 elements give allocated storage; for the 4-element source the assignment must switch
        // it to inline storage.
        assigned.Dimension(50);
        assigned = *source;
        NumberArray moved(std::move(*source));
        NumberArray moveAssigned;
        // Move assignment is fed from a copy of moved, so moved itself stays usable below.
        NumberArray temporary(moved);
        moveAssigned = std::move(temporary);
        source.reset();  // anything still pointing into it would now dangle

        for (NumberArray* a : {&copied, &assigned, &moved, &moveAssigned}) {
            EXPECT_EQ(a->At(3), 42);
            // Inline storage must be the array's own buffer, never the one in the freed source.
            EXPECT_EQ(a->data == a->inlineStorage, size <= 8);
            a->At(3) = 1;
        }
        // Each array was written through its own At; reading 1 back shows those writes reached
        // live storage.
        EXPECT_EQ(copied.At(3), 1);
        EXPECT_EQ(moved.At(3), 1);
    }
}
