// The language's number-to-integer and number-to-float conversions and the wrapping 32-bit arithmetic that the
// rasterizer and fixed-point code rely on. Everything here is defined C++: no signed overflow,
// no out-of-range float-to-int conversion.
#pragma once

#include <cmath>
#include <cstdint>

// Truncates toward zero and saturates; NaN gives 0.
inline int32_t ToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Negative values and NaN give 0; values above the range give 4294967295.
inline uint32_t ToUInt32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

// Rounds to single precision; beyond the float range it gives an infinity of the same sign
// (the plain conversion is undefined there). NaN stays NaN.
inline float ToFloat(double v) {
    if (v > 3.4028234663852886e38) return HUGE_VALF;
    if (v < -3.4028234663852886e38) return -HUGE_VALF;
    return static_cast<float>(v);
}

inline int16_t ToInt16Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Wrapping 32-bit arithmetic: the result is the low 32 bits, as on the device's processor.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Left shift by 0..31 keeping the low 32 bits.
inline int32_t WrapShl(int32_t a, int s) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (s & 31));
}
// Full signed 64-bit product of two 32-bit values.
inline int64_t Mul64(int32_t a, int32_t b) { return static_cast<int64_t>(a) * b; }
// Arithmetic right shift of a 64-bit value, truncated to its low 32 bits.
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
