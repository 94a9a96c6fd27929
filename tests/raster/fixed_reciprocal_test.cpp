// The division primitives: worked reciprocals of both Newton variants and floor division,
// including the far ends of the 32-bit range.
#include "raster/fixed_reciprocal.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// One argument with the exact bit pattern its reciprocal must return; both reciprocal tables below
// share it.
struct ReciprocalCase {
    int32_t argument;
    int32_t expected;
};

// The results fit 2^32 divided by the argument, truncated: 0x30000 gives 0x5555 and 0xA0000 gives
// 0x1999. An argument of 0 saturates to 0x7FFFFFFF, and the smallest arguments, whose quotient no
// longer fits in 32 bits, are pinned to their exact bit results.
TEST(FixedReciprocalTest, WorkedValues) {
    const ReciprocalCase cases[] = {
        {0x10000, 0x10000}, {0x20000, 0x8000},  {0x8000, 0x20000},
        {0x30000, 0x5555},  {0x18000, 0xAAAA},  {0xA0000, 0x1999},
        {-0x10000, -0x10000}, {0x7FFFFFFF, 2},  {-0x7FFFFFFF, -2},
        {0, 0x7FFFFFFF},    {-0x40000, -16384}, {9, 0x1C71DC71},
        {10, 0x1999B332},   {7, 0x19000000},    {1, 0},
        {2, static_cast<int32_t>(0x80000000u)}, {3, 0x50000000},
    };
    for (const ReciprocalCase& c : cases) {
        EXPECT_EQ(FixedReciprocal(c.argument), c.expected) << "argument " << c.argument;
    }
}

// The unchecked form matches the checked one on an ordinary argument, but gives 0 for 0 rather
// than the saturated value.
TEST(FixedReciprocalTest, UncheckedGivesZeroForZero) {
    EXPECT_EQ(FixedReciprocalUnchecked(0), 0);
    EXPECT_EQ(FixedReciprocalUnchecked(0x30000), FixedReciprocal(0x30000));
}

// AreaReciprocal also approximates 2^32 / argument, so 16 gives 2^28 and 256 gives 2^24. Its low
// bits can differ from FixedReciprocal's, as 9 and 10 show against the table above.
TEST(AreaReciprocalTest, WorkedValues) {
    const ReciprocalCase cases[] = {
        {16, 0x10000000}, {256, 0x1000000}, {9, 0x1C71C738}, {10, 0x199999B2},
        {0, 0x7FFFFFFF},  {4096, 0x100000}, {25600, 0x28F5B},
    };
    for (const ReciprocalCase& c : cases) {
        EXPECT_EQ(AreaReciprocal(c.argument), c.expected) << "argument " << c.argument;
    }
}

TEST(ReciprocalTest, WithinPrecisionOfTheExactQuotient) {
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Arguments run from 8 up to just under 2^31.
        const int32_t a = static_cast<int32_t>(random() % 0x7FFFFFF0u) + 8;
        const double exact = 4294967296.0 / a;
        // Only quotients of at least 32,768 are checked, that is arguments up to 2^17, within a
        // relative 2.6e-4 plus one unit.
        if (exact < 32768.0) continue;
        EXPECT_NEAR(FixedReciprocal(a), exact, exact * 2.6e-4 + 1) << a;
        EXPECT_NEAR(AreaReciprocal(a), exact, exact * 2.6e-4 + 1) << a;
    }
}

// A dividend and divisor, with the floor quotient and remainder expected for them.
struct FloorDivCase {
    int32_t n, d, q, r;
};

// Quotients round toward minus infinity, so for a positive divisor the remainder is never
// negative: -7 / 2 gives -4 remainder 1, not -3 remainder -1.
TEST(FloorDivModTest, WorkedValues) {
    const FloorDivCase cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -4, 1},
        {-8, 2, -4, 0},
        {0, 5, 0, 0},
        {INT32_MIN, 3, -715827883, 1},
        {INT32_MIN, 1, INT32_MIN, 0},
        {INT32_MAX, 1, INT32_MAX, 0},
        {1791, 1024, 1, 767},
        {-512, 1024, -1, 512},
        // A divisor of 0 does not trap.
        {5, 0, 0, 5},
        {0, 0, 1, 0},
        {-5, 0, -1, -5},
    };
    for (const FloorDivCase& c : cases) {
        // Preset to 99 so that an output the call leaves unwritten fails the check.
        int32_t q = 99, r = 99;
        const int32_t returned = FloorDivMod(c.n, c.d, q, r);
        EXPECT_EQ(q, c.q) << c.n << " / " << c.d;
        EXPECT_EQ(r, c.r) << c.n << " / " << c.d;
        EXPECT_EQ(returned, q);
    }
}

TEST(FloorDivModTest, ShiftSubtractFormAgreesForPositiveDivisors) {
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        const int32_t n = static_cast<int32_t>(random());
        // Shifting by 0 to 30 bits spreads divisors over every bit length. A value with the top
        // bit set is negative as int32_t and, like 0, becomes 1.
        int32_t d = static_cast<int32_t>(random() >> (random() % 31));
        if (d <= 0) d = 1;
        int32_t q1, r1, q2, r2;
        FloorDivMod(n, d, q1, r1);
        FloorDivModShiftSubtract(n, d, q2, r2);
        ASSERT_EQ(q1, q2) << n << " / " << d;
        ASSERT_EQ(r1, r2) << n << " / " << d;
        ASSERT_GE(r1, 0);
        ASSERT_LT(r1, d);
        // Checked in 64 bits because q * d alone can leave the 32-bit range: INT32_MIN / 3 gives
        // -715827883, and its product with 3 is -2147483649.
        ASSERT_EQ(static_cast<int64_t>(q1) * d + r1, n);
    }
}

}  // namespace
