// Maths in degrees, IntegerMod and AbsoluteValue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/lib/maths.h"

// Compares the exact bit patterns of both factors, so a factor rounded even one step differently
// fails here, where a tolerance would let it pass.
TEST(Maths, AngleFactorsAreTheNearestDoubles) {
    uint64_t bits;
    std::memcpy(&bits, &kDegreesToRadians, sizeof bits);
    EXPECT_EQ(bits, 0x3F91DF46A2529D39u);
    std::memcpy(&bits, &kRadiansToDegrees, sizeof bits);
    EXPECT_EQ(bits, 0x404CA5DC1A63C1F8u);
}

TEST(Maths, TrigonometryInDegreesWithoutSpecialAngles) {
    // Exact results that are not 0 and 0.5: the degrees are converted to radians and handed to the
    // library, with no special case for whole angles.
    EXPECT_EQ(CosDegrees(90), 6.123233995736766e-17);
    EXPECT_EQ(SinDegrees(30), 0.49999999999999994);
    EXPECT_DOUBLE_EQ(TanDegrees(45), 1.0);
    struct Case { double (*f)(double); double x, result; };
    // Arguments outside -1..1 are clamped: 1.5 gives 90, -2 gives -90 and 7 gives arccos 0.
    const Case cases[] = {
        {ArcSinDegrees, 1.5, 90},  {ArcSinDegrees, -2, -90}, {ArcSinDegrees, 1, 90},
        {ArcCosDegrees, 1, 0},     {ArcCosDegrees, -1, 180}, {ArcCosDegrees, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.f(c.x), c.result) << c.x;
    EXPECT_DOUBLE_EQ(ArcSinDegrees(0.5), 30.000000000000004);
    // The arguments go in atan2's order, so (1, -1) gives 135 and (-1, 0) gives -90.
    EXPECT_EQ(ArcTanDegrees(1, -1), 135);
    EXPECT_EQ(ArcTanDegrees(-1, 0), -90);
}

TEST(Maths, IntegerModTruncatesWithTheSignOfTheDividend) {
    struct Case { double a, b, result; };
    // Both values are truncated first, so 7.9 mod 3.9 is 7 mod 3 = 1; a divisor of 0, or of 0.5
    // which truncates to 0, gives 0, and -2147483648 mod 7 gives -2.
    const Case cases[] = {
        {-7, 3, -1},  {7, -3, 1},   {7.9, 3.9, 1},         {5, 0, 0},
        {5, 0.5, 0},  {1e10, 7, 1}, {-2147483648.0, -1, 0}, {-3e9, -1, 0},
        {-2147483648.0, 7, -2},     {9, -1, 0},            {NAN, 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IntegerMod(c.a, c.b), c.result) << c.a << " mod " << c.b;
}

TEST(Maths, AbsoluteValueKeepsNegativeZeroAndNaN) {
    EXPECT_EQ(AbsoluteValue(-2.5), 2.5);
    EXPECT_EQ(AbsoluteValue(3), 3);
    // Negative zero comes back with its sign bit set, so this differs from std::fabs, which clears
    // it.
    EXPECT_TRUE(std::signbit(AbsoluteValue(-0.0)));
    EXPECT_TRUE(std::isnan(AbsoluteValue(NAN)));
    EXPECT_EQ(Power(2, 10), 1024);
    EXPECT_EQ(SquareRoot(2.25), 1.5);
}
