// Fixed-point division, sine and cosine by table, reciprocal square root by seeded Newton
// steps, and the matrix product and projection builders. Integer arithmetic only.
#include "render/fixed_point.h"

#include "raster/fixed_reciprocal.h"

namespace {

// 1 / sqrt(2 + i/4) with 16 fraction bits, seeded by the three bits below the leading one.
constexpr uint16_t kInvSqrtSeeds[8] = {0xB504, 0xAAAA, 0xA1E8, 0x9A5F,
                                       0x93CD, 0x8E00, 0x88D6, 0x8432};

constexpr Fixed16_16 kInvSqrtTwo = 46340;  // 1 / sqrt(2), truncated
constexpr Fixed16_16 kDegreesToRadians = 1143;  // pi / 180, truncated

// FixedInvSqrt returns for 0 before calling this.
int LeadingZeros(uint32_t m) { return __builtin_clz(m); }  // m != 0

// Seed index: the three bits below the leading one; 0 for magnitudes below 8.
int SeedIndex(uint32_t m, int leadingZeros) {
    // Shifting by 28 - leadingZeros brings the three bits below the leading one to the bottom; 1.0
    // (15 leading zeros) shifts by 13 and gives 0.
    return leadingZeros > 28 ? 0 : static_cast<int>((m >> (28 - leadingZeros)) & 7);
}

Fixed16_16 SineLookup(int32_t turnUnits) {
    // Bit 0x800 picks the negative half and bit 0x400 the second quarter, which reads the table
    // backward.
    int32_t q = turnUnits >> 4;  // 4096 units a turn
    int32_t index = (q & 0x400) ? 0x3FF - (q & 0x3FF) : (q & 0x3FF);
    Fixed16_16 value = kQuarterSineTable[index];
    return (q & 0x800) ? -value : value;
}

// The angle in 1/65536 of a turn; negative angles are first brought to 0 and above.
int32_t TurnUnits(Fixed16_16 radians) {
    while (radians < 0) radians += gFixedTwoPi;
    // E.g. pi/2 = 102943 gives 16383, so q = 1023, the last table entry; whole turns drop out in
    // the masks of SineLookup.
    return Low32(Mul64(radians, gFixedInvTwoPi) >> 16);
}

}  // namespace

Fixed16_16 FixedDiv(Fixed16_16 a, Fixed16_16 b) {
    if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? -INT32_MAX : 0);
    // 1.0 / 2.0 gives 65536 * 65536 / 131072 = 32768, that is 0.5.
    return Low32(static_cast<int64_t>(a) * 65536 / b);
}

Fixed16_16 FixedSin(Fixed16_16 radians) { return SineLookup(TurnUnits(radians)); }

Fixed16_16 FixedCos(Fixed16_16 radians) {
    // 0x4000 is a quarter of the 65536 units of a turn, and cos(x) = sin(x + quarter turn).
    return SineLookup(WrapAdd(TurnUnits(radians), 0x4000));
}

Fixed16_16 FixedInvSqrt(Fixed16_16 a) {
    if (a == 0) return 0x7FFFFFFF;
    if (a == kFixedOne) return kFixedOne;
    uint32_t m = static_cast<uint32_t>(a);
    int n = LeadingZeros(m);
    int e = n - 16;
    // a is M * 2^(14 - n) with M in [2, 4), so 1/sqrt(a) = (2/sqrt(M)) * 2^(e/2): the doubled seed
    // gives 2/sqrt(M), and the shifts plus, for odd e, the 1/sqrt(2) multiply give 2^(e/2). E.g. a
    // = 4.0: e = -3, y is about 1.414, then 0.707, then 0.5.
    int32_t y = kInvSqrtSeeds[SeedIndex(m, n)] << 1;
    if (e <= 0) {
        y >>= (-e) >> 1;
    } else {
        y = WrapShl(y, (e & 1) + (e >> 1));
    }
    if (e & 1) y = FixedMul(y, kInvSqrtTwo);
    for (int step = 0; step < 3; ++step) {
        Fixed16_16 t = FixedMul(y, FixedMul(y, a));
        // Newton step y(3 - a y^2)/2 toward 1/sqrt(a), 0x30000 being 3.0.
        y = FixedMul(y >> 1, WrapSub(0x30000, t));
    }
    return y;
}

void MakeIdentityMatrix(FxMatrix& out) {
    for (int i = 0; i < 16; ++i) out.m[i] = (i % 5 == 0) ? kFixedOne : 0;
}

void MultiplyMatrices(FxMatrix& out, const FxMatrix& a, const FxMatrix& b) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Elements of out are written while later ones still read a and b, which is why out
            // may share storage with neither.
            out.at(i, j) = FixedDot4(a.at(i, 0), b.at(0, j), a.at(i, 1), b.at(1, j),
                                     a.at(i, 2), b.at(2, j), a.at(i, 3), b.at(3, j));
        }
    }
}

void MakeOrthoMatrix(FxMatrix& out, Fixed16_16 l, Fixed16_16 r, Fixed16_16 b, Fixed16_16 t,
                     Fixed16_16 n, Fixed16_16 f) {
    const Fixed16_16 width = WrapSub(r, l), height = WrapSub(t, b), depth = WrapSub(f, n);
    if (width == 0 || height == 0 || depth == 0) return MakeIdentityMatrix(out);
    // Clearing first leaves every entry not set below at zero, whatever out held.
    out = FxMatrix{};
    // l = 0, r = 320 gives 409 here (2/320 truncated) and -1.0 as translation, so 0 maps to -1 and
    // 320 to about 1.
    out.at(0, 0) = FixedDiv(2 * kFixedOne, width);
    out.at(0, 3) = FixedDiv(WrapNeg(WrapAdd(l, r)), width);
    out.at(1, 1) = FixedDiv(2 * kFixedOne, height);
    out.at(1, 3) = FixedDiv(WrapNeg(WrapAdd(t, b)), height);
    out.at(2, 2) = FixedDiv(-2 * kFixedOne, depth);
    out.at(2, 3) = FixedDiv(WrapNeg(WrapAdd(f, n)), depth);
    out.at(3, 3) = kFixedOne;
}

void MakeFrustumMatrix(FxMatrix& out, Fixed16_16 l, Fixed16_16 r, Fixed16_16 b, Fixed16_16 t,
                       Fixed16_16 n, Fixed16_16 f) {
    const Fixed16_16 width = WrapSub(r, l), height = WrapSub(t, b), depth = WrapSub(f, n);
    if (width == 0 || height == 0 || depth == 0) return MakeIdentityMatrix(out);
    const Fixed16_16 twoN = WrapMul(n, 2);
    out = FxMatrix{};
    out.at(0, 0) = FixedDiv(twoN, width);
    out.at(0, 2) = FixedDiv(WrapAdd(r, l), width);
    out.at(1, 1) = FixedDiv(twoN, height);
    out.at(1, 2) = FixedDiv(WrapAdd(t, b), height);
    out.at(2, 2) = FixedDiv(WrapNeg(WrapAdd(f, n)), depth);
    out.at(2, 3) = FixedDiv(WrapNeg(FixedMul(WrapMul(f, 2), n)), depth);
    // Row 3 is (0, 0, -1, 0), so w becomes -z of the eye point.
    out.at(3, 2) = -kFixedOne;
}

void MakePerspectiveMatrix(FxMatrix& out, Fixed16_16 fovyDegrees, Fixed16_16 aspect,
                           Fixed16_16 n, Fixed16_16 f) {
    const Fixed16_16 half = FixedDiv(fovyDegrees, 2 * kFixedOne);
    // fovy 90 gives 45 degrees, about 0.785 radians, and a cot near 1.0.
    const Fixed16_16 radians = FixedMul(half, kDegreesToRadians);
    const Fixed16_16 s = FixedSin(radians);
    const Fixed16_16 depth = WrapSub(f, n);
    // s is 0 for a zero angle, where cot would divide by zero.
    if (depth == 0 || s == 0 || aspect == 0) return MakeIdentityMatrix(out);
    const Fixed16_16 cot = FixedDiv(FixedCos(radians), s);
    out = FxMatrix{};
    out.at(0, 0) = FixedDiv(cot, aspect);
    out.at(1, 1) = cot;
    out.at(2, 2) = FixedDiv(WrapNeg(WrapAdd(f, n)), depth);
    out.at(2, 3) = FixedDiv(FixedMul(WrapMul(n, -2), f), depth);
    out.at(3, 2) = -kFixedOne;
}

// Babylonian steps; the quotient uses the rasterizer's reciprocal, scaled down by 256 while the
// estimate is 256.0 or more so that the reciprocal keeps its precision.
Fixed16_16 FixedSqrt(Fixed16_16 a) {
    // For a = 4.0 the estimate runs 2.5, then 2.05, then about 2.0006.
    Fixed16_16 x = WrapAdd(a, kFixedOne) >> 1;
    for (int step = 0; step < 6; ++step) {
        Fixed16_16 q;
        // Beyond 256.0 either way, a and x are both divided by 256, which leaves a/x unchanged.
        if (x >= -(1 << 24) && x < (1 << 24)) {
            q = FixedMul(a, FixedReciprocalUnchecked(x));
        } else {
            q = FixedMul(a >> 8, FixedReciprocalUnchecked(x >> 8));
        }
        x = WrapAdd(q, x) >> 1;
    }
    return x;
}
