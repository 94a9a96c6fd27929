// Fixed-point formats and arithmetic of the render front end: 16.16 for geometry, matrices,
// colours and texture coordinates, 28.4 for screen positions, 8.24 for clip parameters.
// The reciprocal is the rasterizer's (raster/), shared so that both stages round alike.
#pragma once

#include <cstdint>

#include "platform/host/integer_convert.h"

using Fixed16_16 = int32_t;
using Fixed28_4 = int32_t;
using Fixed8_24 = int32_t;

constexpr Fixed16_16 kFixedOne = 0x10000;
constexpr Fixed16_16 gFixedTwoPi = 411774;    // 2 pi in 16.16, truncated
constexpr Fixed16_16 gFixedInvTwoPi = 10430;  // 65536 / (2 pi), truncated

constexpr int kQuarterSineEntries = 1024;
extern const uint16_t kQuarterSineTable[kQuarterSineEntries];

// Multiplies by 65536 in single precision and truncates toward zero; values beyond the 32-bit
// range saturate instead of being undefined.
inline Fixed16_16 FloatToFixed(float f) { return ToInt32(static_cast<double>(f * 65536.0f)); }

// 64-bit product shifted right by 16 (toward minus infinity), low 32 bits kept.
inline Fixed16_16 FixedMul(Fixed16_16 a, Fixed16_16 b) { return Low32(Mul64(a, b) >> 16); }

// Sums of 64-bit products wrap modulo 2^64 as on the device, without signed overflow here.
inline int64_t WrapAdd64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// a0*b0 + a1*b1 + a2*b2 + a3*b3 accumulated in 64 bits and shifted right by 16 once.
inline Fixed16_16 FixedDot4(Fixed16_16 a0, Fixed16_16 b0, Fixed16_16 a1, Fixed16_16 b1,
                            Fixed16_16 a2, Fixed16_16 b2, Fixed16_16 a3, Fixed16_16 b3) {
    int64_t sum = WrapAdd64(WrapAdd64(Mul64(a0, b0), Mul64(a1, b1)),
                            WrapAdd64(Mul64(a2, b2), Mul64(a3, b3)));
    return Low32(sum >> 16);
}

// (a << 16) / b in 64 bits, truncating toward zero, low 32 bits kept. A zero divisor, which no
// caller should pass, saturates by the sign of a.
Fixed16_16 FixedDiv(Fixed16_16 a, Fixed16_16 b);

Fixed16_16 FixedSin(Fixed16_16 radians);  // -65534..65534
Fixed16_16 FixedCos(Fixed16_16 radians);
Fixed16_16 FixedInvSqrt(Fixed16_16 a);  // 1 / sqrt(a); 0x7FFFFFFF for 0
Fixed16_16 FixedSqrt(Fixed16_16 a);     // a >= 0

// 16 values by rows: element (row r, column c) at 4r + c; points are column vectors on the
// right, so a translation lies in column 3.
struct FxMatrix {
    Fixed16_16 m[16];
    Fixed16_16& at(int row, int col) { return m[4 * row + col]; }
    Fixed16_16 at(int row, int col) const { return m[4 * row + col]; }
};

void MakeIdentityMatrix(FxMatrix& out);
// out = a * b, each element a 64-bit sum of four products shifted once. out may alias neither.
void MultiplyMatrices(FxMatrix& out, const FxMatrix& a, const FxMatrix& b);

// Projection builders. Degenerate bounds (right = left, top = bottom, far = near) give the
// identity rather than a division by zero.
void MakeOrthoMatrix(FxMatrix& out, Fixed16_16 l, Fixed16_16 r, Fixed16_16 b, Fixed16_16 t,
                     Fixed16_16 n, Fixed16_16 f);
void MakeFrustumMatrix(FxMatrix& out, Fixed16_16 l, Fixed16_16 r, Fixed16_16 b, Fixed16_16 t,
                       Fixed16_16 n, Fixed16_16 f);
void MakePerspectiveMatrix(FxMatrix& out, Fixed16_16 fovyDegrees, Fixed16_16 aspect,
                           Fixed16_16 n, Fixed16_16 f);
