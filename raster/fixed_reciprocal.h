// The rasterizer's division primitives, shared with the render front end: the seeded Newton
// reciprocals (16- and 24-bit error terms) and exact floor division with a non-negative remainder.
// The processor they were made for has no divide instruction; the results are bit-exact and
// defined for every argument (wrapping 32-bit arithmetic).
#pragma once

#include <cstdint>

#include "platform/host/integer_convert.h"

// trunc(2^18 / (8 + i)): 1 / (1 + i/8) with 15 fraction bits.
inline constexpr uint16_t kReciprocalSeeds[8] = {0x8000, 0x71C7, 0x6666, 0x5D17,
                                                 0x5555, 0x4EC4, 0x4924, 0x4444};

namespace reciprocal_detail {

// Seed for 2^32 / m: the table entry picked by the three bits below the leading one, scaled by
// the leading-zero count L (2^(L-16), the low 32 bits kept). Below the fourth bit (L > 28) the
// entry is always the first one. m = 0 counts as L = 31 (and gives seed 0).
struct SeedTable {
    int32_t value[32][8];
    constexpr SeedTable() : value() {
        for (int leading = 0; leading < 32; ++leading) {
            for (int index = 0; index < 8; ++index) {
                const uint32_t seed = static_cast<uint32_t>(kReciprocalSeeds[leading > 28 ? 0 : index]) << 2;
                const uint32_t scaled = leading > 16 ? seed << (leading - 16) : seed >> (16 - leading);
                value[leading][index] = static_cast<int32_t>(scaled);
            }
        }
    }
};
inline constexpr SeedTable kSeedTable{};

// One look-up: the leading one shifted to bit 31 brings the three bits below it to bits 30..28.
inline int32_t Seed(uint32_t m) {
    const int leading = __builtin_clz(m | 1u);
    return kSeedTable.value[leading][((m << leading) >> 28) & 7u];
}

inline uint32_t Magnitude(int32_t a) {
    return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
}

}  // namespace reciprocal_detail

// 2^32 / a by a table seed and two Newton steps, without the test for 0 (0 gives 0).
// Fixed16_16 in, Fixed16_16 out.
inline int32_t FixedReciprocalUnchecked(int32_t a) {
    const uint32_t mu = reciprocal_detail::Magnitude(a);
    const int32_t m = static_cast<int32_t>(mu);
    int32_t x = reciprocal_detail::Seed(mu);
    for (int step = 0; step < 2; ++step) {
        const int32_t e = WrapSub(0x20000, Low32(Mul64(m, x) >> 16));
        x = Low32(Mul64(x, e) >> 16);
    }
    return a < 0 ? WrapNeg(x) : x;
}

// As above; 0 gives 0x7FFFFFFF.
inline int32_t FixedReciprocal(int32_t a) {
    return a == 0 ? INT32_MAX : FixedReciprocalUnchecked(a);
}

// 2^32 / a with the Newton error term kept to 24 fraction bits; 0 gives 0x7FFFFFFF. A doubled
// area with 8 fraction bits gives its reciprocal as Fixed8_24.
inline int32_t AreaReciprocal(int32_t a) {
    if (a == 0) return INT32_MAX;
    const uint32_t mu = reciprocal_detail::Magnitude(a);
    const int32_t m = static_cast<int32_t>(mu);
    int32_t x = reciprocal_detail::Seed(mu);
    for (int step = 0; step < 2; ++step) {
        const int32_t e = WrapSub(0x2000000, Low32(Mul64(m, x) >> 8));
        x = Low32(Mul64(x, e) >> 24);
    }
    return a < 0 ? WrapNeg(x) : x;
}

// Shift-and-subtract floor division, kept for divisors that are not positive (the drawers never
// pass one): d = 0 gives q = 0, r = n for n > 0, q = 1, r = 0 for n = 0, q = -1, r = n for n < 0.
int32_t FloorDivModShiftSubtract(int32_t n, int32_t d, int32_t& q, int32_t& r);

// q = floor(n / d), r = n - q*d with 0 <= r < d, for d > 0 and every 32-bit n. Returns q.
inline int32_t FloorDivMod(int32_t n, int32_t d, int32_t& q, int32_t& r) {
    if (d <= 0) return FloorDivModShiftSubtract(n, d, q, r);
    int32_t quotient = n / d;  // cannot overflow for d > 0
    int32_t remainder = n % d;
    if (remainder < 0) {
        quotient -= 1;  // n < 0 here, so the quotient is above INT32_MIN
        remainder += d;
    }
    q = quotient;
    r = remainder;
    return q;
}
