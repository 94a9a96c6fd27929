// Clipping a Bresenham line to a range of its major axis (line_steps.h).
//
// Stepping from error 2db - da, the minor axis has moved k(i) = floor((2db i + da - 1) / (2da))
// times before step i, and the error term there is r + 2db - 2da + 1, where r is the remainder
// of that division: both follow by induction from the stepping rule, since 2db <= 2da.
#include "engine/screen/line_steps.h"

#include <algorithm>

namespace {

struct QuotientRemainder {
    uint64_t quotient, remainder;
};

// (a x b + c) / m and its remainder without a 128-bit product, for a <= m < 2^34, b < 2^32 and
// c < 2^34: b is split into 16-bit halves, so every partial sum stays below 2^51.
QuotientRemainder DivideProduct(uint64_t a, uint64_t b, uint64_t c, uint64_t m) {
    const uint64_t high = a * (b >> 16);
    const uint64_t rest = ((high % m) << 16) + a * (b & 0xFFFF) + c;
    return {((high / m) << 16) + rest / m, rest % m};
}

}  // namespace

BresenhamRun ClipBresenhamLine(const BresenhamLine& line, int64_t lo, int64_t hi) {
    // Step i is at a0 + sa i; the steps on [lo, hi) form one range of i.
    int64_t first = line.sa > 0 ? lo - line.a0 : line.a0 - (hi - 1);
    int64_t last = line.sa > 0 ? hi - 1 - line.a0 : line.a0 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, line.da);
    if (first > last) return {0, 0, 0, 0};
    const uint64_t twoDa = 2 * static_cast<uint64_t>(line.da);
    const QuotientRemainder k = DivideProduct(2 * static_cast<uint64_t>(line.db), static_cast<uint64_t>(first),
                                              static_cast<uint64_t>(line.da - 1), twoDa);
    const int64_t steps = static_cast<int64_t>(k.quotient);
    const int64_t error = static_cast<int64_t>(k.remainder) + 2 * line.db - 2 * line.da + 1;
    return {last - first + 1, line.a0 + line.sa * first, line.b0 + line.sb * steps, error};
}
