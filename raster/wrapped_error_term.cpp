// The wrapped one-row map of an error term, jumped in closed form on an arc where the map is a
// rotation, and elsewhere in runs: as many applications at once as the term stays on one arc of
// the map. Where runs are long, the rest goes as passes around the circle; where they are short,
// the map is squared and the runs go on with its power.
#include "raster/wrapped_error_term.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "raster/wrapped_error_arcs.h"
#include "runtime/lib/integer_convert.h"

namespace swr {
namespace {

using wrapped::Arc;
using wrapped::ArcEnd;
using wrapped::ArcMap;
using wrapped::kCircle;

// A squaring that would need more arcs is not made, and the rest goes in runs of the power at
// hand: memory and time stay bounded whatever the edge.
constexpr size_t kMaxArcs = size_t{1} << 12;
// Runs go in rounds of this many; a round averaging fewer applications a run than kLongRun squares
// the map before the next.
constexpr int kRunsPerRound = 64;
constexpr uint64_t kLongRun = 4096;

bool StepRow(int32_t& error, int32_t errorStep, int32_t denominator) {
    const int32_t next = WrapAdd(error, errorStep);
    if (next >= denominator) {
        error = WrapSub(next, denominator);
        return true;
    }
    error = next;
    return false;
}

uint32_t StepRows(int32_t& error, int32_t errorStep, int32_t denominator, uint64_t rows) {
    uint32_t carries = 0;
    for (uint64_t n = 0; n < rows; ++n) carries += StepRow(error, errorStep, denominator) ? 1u : 0u;
    return carries;
}

// Appends an arc, or lets the one before cover it when both move alike.
void Append(ArcMap& map, const Arc& arc) {
    if (!map.empty() && map.back().shift == arc.shift && map.back().carries == arc.carries) return;
    map.push_back(arc);
}

size_t ArcAt(const ArcMap& map, uint32_t point) {
    const auto after = std::upper_bound(map.begin(), map.end(), point,
                                        [](uint32_t p, const Arc& arc) { return p < arc.start; });
    return static_cast<size_t>(after - map.begin()) - 1;
}

// The carry of one row changes only where error + errorStep crosses the denominator or wraps past
// 2^31 - 1, so the map is a translation on each arc between those points.
ArcMap RowMap(int32_t errorStep, int32_t denominator) {
    const uint32_t step = static_cast<uint32_t>(errorStep);
    uint32_t starts[] = {0u, static_cast<uint32_t>(denominator) - step, 0x80000000u - step};
    std::sort(std::begin(starts), std::end(starts));
    ArcMap map;
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0 && starts[i] == starts[i - 1]) continue;
        int32_t error = static_cast<int32_t>(starts[i]);
        const bool carried = StepRow(error, errorStep, denominator);
        Append(map, Arc{starts[i], static_cast<uint32_t>(error) - starts[i], carried ? 1u : 0u});
    }
    return map;
}

// `outer` after `inner` into `result`; false when that takes more than kMaxArcs arcs.
bool Compose(const ArcMap& outer, const ArcMap& inner, ArcMap& result) {
    result.clear();
    for (size_t i = 0; i < inner.size(); ++i) {
        const uint64_t end = ArcEnd(inner, i);
        uint64_t x = inner[i].start;
        uint64_t y = static_cast<uint32_t>(inner[i].start + inner[i].shift);
        size_t j = ArcAt(outer, static_cast<uint32_t>(y));
        while (x < end) {
            const uint64_t outerEnd = ArcEnd(outer, j);
            const uint64_t take = std::min(end - x, outerEnd - y);
            Append(result, Arc{static_cast<uint32_t>(x), inner[i].shift + outer[j].shift,
                               inner[i].carries + outer[j].carries});
            if (result.size() > kMaxArcs) return false;
            x += take;
            y += take;
            if (y == outerEnd) {
                j += 1;
                if (j == outer.size()) {
                    j = 0;
                    y = 0;
                }
            }
        }
    }
    return true;
}

uint32_t Apply(const ArcMap& map, int32_t& error) {
    const Arc& arc = map[ArcAt(map, static_cast<uint32_t>(error))];
    error = static_cast<int32_t>(static_cast<uint32_t>(error) + arc.shift);
    return arc.carries;
}

// An arc [start, start + length) of the circle that the map turns as a rotation by `advance`:
// a point p rows into it is (p + advance) mod length one row later, and a row carries when it
// wraps (`carryOnWrap`) or when it does not.
struct RotationArc {
    uint32_t start = 0;
    uint64_t length = 0;  // 0: the map has no such arc
    uint64_t advance = 0;
    bool carryOnWrap = false;

    bool Holds(int32_t error) const { return static_cast<uint32_t>(static_cast<uint32_t>(error) - start) < length; }

    uint32_t Jump(int32_t& error, uint64_t rows) const {
        const uint64_t total = static_cast<uint32_t>(static_cast<uint32_t>(error) - start) + rows * advance;
        const uint64_t wraps = total / length;
        error = static_cast<int32_t>(start + static_cast<uint32_t>(total % length));
        return static_cast<uint32_t>(carryOnWrap ? wraps : rows - wraps);
    }
};

// The map moves a term by errorStep where error + errorStep lies below the denominator and by
// errorStep - denominator where it lies at or above it, signed. Such an arc exists when one move
// is the other plus the arc's length and each part of the arc lies where its move applies: one
// arc starts at 0 and wraps with the carry (the unwrapped set-up's [0, denominator)), the other
// starts at 2^31 and carries until it wraps.
RotationArc FindRotationArc(int32_t errorStep, int32_t denominator) {
    const uint32_t step = static_cast<uint32_t>(errorStep);
    const uint32_t den = static_cast<uint32_t>(denominator);
    // Terms whose next sum carries: [den - step, 2^31 - step), all of them when den is -2^31.
    const uint64_t carrying = den == 0x80000000u ? kCircle : static_cast<uint32_t>(0x80000000u - den);
    const uint64_t notCarrying = kCircle - carrying;
    RotationArc arc;
    const uint64_t wrapLength = den, wrapAdvance = step;
    if (wrapAdvance < wrapLength && wrapLength - wrapAdvance <= notCarrying && wrapAdvance <= carrying) {
        arc.start = 0;
        arc.length = wrapLength;
        arc.advance = wrapAdvance;
        arc.carryOnWrap = true;
        return arc;
    }
    const uint64_t carryLength = static_cast<uint32_t>(0u - den), carryAdvance = static_cast<uint32_t>(step - den);
    if (carryAdvance < carryLength && carryLength - carryAdvance <= carrying && carryAdvance <= notCarrying) {
        arc.start = 0x80000000u;
        arc.length = carryLength;
        arc.advance = carryAdvance;
        arc.carryOnWrap = false;
    }
    return arc;
}

// As many applications of `map` as the term stays on arcs of it that move it alike, at most
// `times`; returns them. The arcs on both sides of 0 are one where they move alike.
uint64_t Run(const ArcMap& map, int32_t& error, uint64_t times, uint32_t& carries) {
    const uint32_t at = static_cast<uint32_t>(error);
    size_t i = 0;
    if (map.size() <= 4) {
        while (i + 1 < map.size() && map[i + 1].start <= at) ++i;
    } else {
        i = ArcAt(map, at);
    }
    const Arc& arc = map[i];
    uint64_t stay = times;  // applications whose starting term lies on those arcs
    if (arc.shift != 0 && map.size() > 1) {  // one arc alone moves the whole circle alike
        const Arc& first = map.front();
        const Arc& last = map.back();
        const bool acrossZero = map.size() > 1 && first.shift == last.shift && first.carries == last.carries;
        const bool forward = arc.shift < 0x80000000u;
        uint64_t distance = forward ? ArcEnd(map, i) - at : at - uint64_t{arc.start} + 1;
        if (acrossZero && forward && i + 1 == map.size()) distance += ArcEnd(map, 0);
        if (acrossZero && !forward && i == 0) distance += kCircle - last.start;
        const uint64_t move = forward ? arc.shift : uint64_t{0u - arc.shift};
        stay = std::min(times, (distance + move - 1) / move);
    }
    error = static_cast<int32_t>(at + static_cast<uint32_t>(stay) * arc.shift);
    carries += static_cast<uint32_t>(stay) * arc.carries;
    return stay;
}

}  // namespace

uint32_t JumpWrappedErrorTerm(int32_t& error, int32_t errorStep, int32_t denominator, uint32_t rows) {
    uint32_t carries = 0;
    uint64_t left = rows;  // always a multiple of span
    const RotationArc rotation = FindRotationArc(errorStep, denominator);
    try {
        ArcMap power = RowMap(errorStep, denominator);
        ArcMap squared;
        uint64_t span = 1;  // rows one application of `power` steps
        bool squaring = true;
        while (left != 0) {
            uint64_t applied = 0;
            int runs = 0;
            for (; runs < kRunsPerRound && left != 0; ++runs) {
                if (rotation.length != 0 && rotation.Holds(error)) return carries + rotation.Jump(error, left);
                const uint64_t times = Run(power, error, left / span, carries);
                applied += times;
                left -= times * span;
            }
            if (left != 0 && span == 1 && rotation.length == 0 && applied >= runs * kLongRun) {
                wrapped::StepInPasses(power, error, left, carries);
                continue;
            }
            if (left == 0 || !squaring || applied >= runs * kLongRun) continue;
            // The square steps 2 x span rows: an odd application first.
            if ((left & span) != 0) {
                carries += Apply(power, error);
                left -= span;
                if (left == 0) break;
            }
            if (squared.capacity() == 0) {
                power.reserve(kMaxArcs + 1);
                squared.reserve(kMaxArcs + 1);
            }
            if (Compose(power, power, squared)) {
                power.swap(squared);
                span <<= 1;
            } else {
                squaring = false;
            }
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the maps, the rest row by row: slower, the same result.
        carries += StepRows(error, errorStep, denominator, left);
    }
    return carries;
}

}  // namespace swr
