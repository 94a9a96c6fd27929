// Fixed-point conversions, sine and cosine, reciprocal square root and projection builders
// against worked values.
#include <gtest/gtest.h>

#include "render/fixed_point.h"

namespace {

struct FloatCase { float in; Fixed16_16 out; };

TEST(FloatToFixedTest, TruncatesTowardZeroAndSaturates) {
    // 1.00001f * 65536 is about 65536.65, truncated to 65536; -1.00001f gives -65536 rather than
    // -65537, and ±1e10 clamp to the int32 limits.
    const FloatCase cases[] = {
        {1.0f, 0x10000},  {-0.5f, -32768},         {1.00001f, 65536},
        {-1.00001f, -65536}, {3.5f, 0x38000},      {1e10f, INT32_MAX},
        {-1e10f, INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToFixed(c.in), c.out) << c.in;
}

TEST(FixedMulTest, ShiftsTowardMinusInfinity) {
    // Product -1 shifted right 16 stays -1 (flooring), while 1 * 1 gives 0.
    EXPECT_EQ(FixedMul(-1, 1), -1);
    EXPECT_EQ(FixedMul(1, 1), 0);
    EXPECT_EQ(FixedMul(3 * kFixedOne, -kFixedOne / 2), -3 * kFixedOne / 2);
}

TEST(FixedDivTest, TruncatesTowardZeroAndSurvivesZero) {
    // 65536 * 65536 / 196608 is 21845.33, truncated to 21845; the negative case gives -21845, not
    // -21846. A zero divisor yields ±INT32_MAX by the numerator's sign, and 0 / 0 yields 0.
    EXPECT_EQ(FixedDiv(kFixedOne, 3 * kFixedOne), 21845);
    EXPECT_EQ(FixedDiv(-kFixedOne, 3 * kFixedOne), -21845);
    EXPECT_EQ(FixedDiv(5, 0), INT32_MAX);
    EXPECT_EQ(FixedDiv(-5, 0), -INT32_MAX);
    EXPECT_EQ(FixedDiv(0, 0), 0);
}

TEST(SineTableTest, StartsAndEndsAsDefined) {
    const uint16_t first[] = {0, 100, 201, 301, 402, 503};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(kQuarterSineTable[i], first[i]);
    // The table peaks at 65534, just under kFixedOne, which is why sine and cosine below top out
    // at 65534.
    EXPECT_EQ(kQuarterSineTable[1023], 65534);
}

struct AngleCase { Fixed16_16 angle; Fixed16_16 sine; Fixed16_16 cosine; };

TEST(FixedSinCosTest, WorkedAngles) {
    // Angles are 16.16 radians: 102943 is about 1.5708 * 65536. At pi / 4 sine and cosine differ,
    // pinning the exact lookups.
    const AngleCase cases[] = {
        {0, 0, 65534},
        {102943, 65534, 0},         // pi / 2
        {205887, 0, -65534},        // pi
        {-102943, -65534, 0},
        {51471, 46304, 46375},      // pi / 4
        {gFixedTwoPi, 0, 65534},
        {-100 * gFixedTwoPi, 0, 65534},  // brought into range by repeated additions
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixedSin(c.angle), c.sine) << c.angle;
        EXPECT_EQ(FixedCos(c.angle), c.cosine) << c.angle;
    }
}

TEST(FixedSinCosTest, MostNegativeAngleEndsInRange) {
    // Only the range is checked for INT32_MIN, not an exact value.
    Fixed16_16 s = FixedSin(INT32_MIN);
    EXPECT_GE(s, -65534);
    EXPECT_LE(s, 65534);
}

struct UnaryCase { Fixed16_16 in; Fixed16_16 out; };

TEST(FixedInvSqrtTest, WorkedValues) {
    const UnaryCase cases[] = {
        {0, 0x7FFFFFFF}, {kFixedOne, kFixedOne}, {4 * kFixedOne, 32767},
        {2 * kFixedOne, 46341}, {kFixedOne / 4, 131072}, {100 * kFixedOne, 6553},
    };
    for (const auto& c : cases) EXPECT_EQ(FixedInvSqrt(c.in), c.out) << c.in;
}

// Six Babylonian steps from (a + 1) / 2: close for the small magnitudes used here.
TEST(FixedSqrtTest, ApproachesTheRoot) {
    const UnaryCase cases[] = {
        {4 * kFixedOne, 2 * kFixedOne}, {kFixedOne, kFixedOne}, {100 * kFixedOne, 10 * kFixedOne},
        {kFixedOne / 4, kFixedOne / 2}, {2 * kFixedOne, 92681},
    };
    // Tolerance out / 500 + 2: 1312 units at 10.0, 187 at sqrt(2).
    for (const auto& c : cases) EXPECT_NEAR(FixedSqrt(c.in), c.out, c.out / 500 + 2) << c.in;
}

TEST(MatrixBuilderTest, PerspectiveWorkedExample) {
    FxMatrix m;
    // fovy 60, aspect 87381 (about 4/3), near 1, far 100: cot 30 degrees gives 113511, divided by
    // 4/3 gives 85133, -(101 / 99) gives -66859 and -(200 / 99) gives -132395.
    MakePerspectiveMatrix(m, 60 * kFixedOne, 87381, kFixedOne, 100 * kFixedOne);
    FxMatrix expected{};
    expected.at(0, 0) = 85133;
    expected.at(1, 1) = 113511;
    expected.at(2, 2) = -66859;
    expected.at(2, 3) = -132395;
    expected.at(3, 2) = -65536;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected.m[i]) << i;
}

struct PerspectiveCase { Fixed16_16 fovy, aspect, n, f; };

TEST(MatrixBuilderTest, DegeneratePerspectiveGivesIdentity) {
    // Each case would divide by zero; the builder returns identity instead.
    const PerspectiveCase cases[] = {
        {60 * kFixedOne, 87381, kFixedOne, kFixedOne},  // near equal to far
        {0, 87381, kFixedOne, 100 * kFixedOne},         // no field of view
        {60 * kFixedOne, 0, kFixedOne, 100 * kFixedOne},
    };
    FxMatrix identity;
    MakeIdentityMatrix(identity);
    for (const auto& c : cases) {
        FxMatrix m;
        MakePerspectiveMatrix(m, c.fovy, c.aspect, c.n, c.f);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identity.m[i]) << i;
    }
}

TEST(MatrixBuilderTest, OrthoOfTheScreenMapsPixelsToClipSpace) {
    FxMatrix m;
    // top 0 below bottom 240 flips y: at(1,1) is negative and pixel row 0 maps to +1.
    MakeOrthoMatrix(m, 0, 320 << 16, 240 << 16, 0, -kFixedOne, kFixedOne);
    EXPECT_EQ(m.at(0, 0), FixedDiv(2 * kFixedOne, 320 << 16));
    EXPECT_EQ(m.at(0, 3), -kFixedOne);
    EXPECT_EQ(m.at(1, 1), FixedDiv(2 * kFixedOne, -(240 << 16)));
    EXPECT_EQ(m.at(1, 3), kFixedOne);
    EXPECT_EQ(m.at(2, 2), -kFixedOne);
    EXPECT_EQ(m.at(2, 3), 0);
    EXPECT_EQ(m.at(3, 3), kFixedOne);
    EXPECT_EQ(m.at(3, 2), 0);
}

TEST(MatrixBuilderTest, FrustumAndDegenerateBounds) {
    FxMatrix m;
    // l -1, r 1, b -1, t 1, n 1, f 3: 2n / (r - l) is 1, -(f + n) / (f - n) is -2, -2fn / (f - n)
    // is -3.
    MakeFrustumMatrix(m, -kFixedOne, kFixedOne, -kFixedOne, kFixedOne, kFixedOne, 3 * kFixedOne);
    EXPECT_EQ(m.at(0, 0), kFixedOne);
    EXPECT_EQ(m.at(1, 1), kFixedOne);
    EXPECT_EQ(m.at(0, 2), 0);
    EXPECT_EQ(m.at(2, 2), -2 * kFixedOne);
    EXPECT_EQ(m.at(2, 3), -3 * kFixedOne);
    EXPECT_EQ(m.at(3, 2), -kFixedOne);
    EXPECT_EQ(m.at(3, 3), 0);

    FxMatrix identity;
    MakeIdentityMatrix(identity);
    // left equals right here, and the frustum below has near equal to far; both fall back to
    // identity.
    MakeOrthoMatrix(m, kFixedOne, kFixedOne, 0, kFixedOne, 0, kFixedOne);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identity.m[i]) << i;
    MakeFrustumMatrix(m, 0, kFixedOne, 0, kFixedOne, kFixedOne, kFixedOne);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identity.m[i]) << i;
}

}  // namespace
