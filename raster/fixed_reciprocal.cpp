// The floor division's general shift-and-subtract form, for divisors that are not positive.
#include "raster/fixed_reciprocal.h"

// Divides the magnitude of n by d's bits read as unsigned. It doubles the shifted divisor until it
// reaches that magnitude or its top bit is set, then subtracts back down bit by bit. For negative
// n the quotient is negated and, if a remainder is left, lowered by one, with r = d - u. Example:
// d = 0 and n > 0 shifts the bit out after 32 doublings, giving q = 0, r = n.
int32_t FloorDivModShiftSubtract(int32_t n, int32_t d, int32_t& q, int32_t& r) {
    uint32_t u = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    const uint32_t divisor = static_cast<uint32_t>(d);
    uint32_t bit = 1;
    uint32_t shifted = divisor;
    uint32_t quotient = 0;
    if (!(u <= shifted || (divisor & 0x80000000u) != 0)) {
        while (bit != 0 && !(u <= shifted) && (shifted & 0x80000000u) == 0) {
            bit <<= 1;
            shifted <<= 1;
        }
    }
    if (bit == 0) {
        quotient = 0;  // u stays as the remainder
    } else {
        for (; bit != 0; bit >>= 1, shifted >>= 1) {
            if (shifted <= u) {
                u -= shifted;
                quotient |= bit;
            }
        }
    }
    if (n >= 0) {
        q = static_cast<int32_t>(quotient);
        r = static_cast<int32_t>(u);
    } else if (u == 0) {
        q = WrapNeg(static_cast<int32_t>(quotient));
        r = 0;
    } else {
        q = WrapSub(WrapNeg(static_cast<int32_t>(quotient)), 1);
        r = WrapSub(d, static_cast<int32_t>(u));
    }
    return q;
}
