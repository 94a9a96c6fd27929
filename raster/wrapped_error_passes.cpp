// Passes around the circle for a wrapped error term whose runs are long: each level is a circle
// whose arcs move a point forward by a shift in some rows, carrying some times; the next level is
// the first-return map to the window where points enter the arc with the largest move, a circle
// as long as the move before it. A point steps on the deepest level whose applications still fit
// the rows left, and in runs on the levels above for what is left over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "raster/wrapped_error_arcs.h"

namespace swr {
namespace wrapped {
namespace {

// `length` points from `start` (the last arc of a level may wrap past its end), each moving
// `shift` forward (modulo the level's size) in `time` rows and carrying `carries` times.
struct LevelArc {
    uint64_t start;
    uint64_t length;
    uint64_t shift;
    uint64_t time;
    uint32_t carries;
};

struct Level {
    uint64_t size = 0;           // points on the circle
    std::vector<LevelArc> arcs;  // sorted by start; together the whole circle
};

// A first-return map with more arcs than this is not made: the level goes on in runs.
constexpr size_t kMaxLevelArcs = 64;

uint64_t Offset(uint64_t x, uint64_t start, uint64_t size) { return x >= start ? x - start : x + size - start; }

size_t LevelArcAt(const Level& level, uint64_t x) {
    if (x < level.arcs.front().start) return level.arcs.size() - 1;
    size_t i = 0;
    while (i + 1 < level.arcs.size() && level.arcs[i + 1].start <= x) ++i;
    return i;
}

// The mirror image y = size - 1 - x, where backward moves become forward ones.
Level Mirrored(const Level& level) {
    Level out;
    out.size = level.size;
    for (LevelArc arc : level.arcs) {
        const uint64_t end = (arc.start + arc.length) % level.size;
        arc.start = end == 0 ? 0 : level.size - end;
        arc.shift = arc.shift == 0 ? 0 : level.size - arc.shift;
        out.arcs.push_back(arc);
    }
    std::sort(out.arcs.begin(), out.arcs.end(), [](const LevelArc& a, const LevelArc& b) { return a.start < b.start; });
    return out;
}

// As many applications as the point stays on its arc and the rows allow; false when the next
// application takes more rows than are left.
bool LevelRun(const Level& level, uint64_t& x, uint64_t& rows, uint32_t& carries) {
    const LevelArc& arc = level.arcs[LevelArcAt(level, x)];
    if (arc.time > rows) return false;
    uint64_t times = rows / arc.time;
    if (arc.shift != 0 && level.arcs.size() > 1) {  // one arc alone moves the whole circle alike
        const bool forward = arc.shift <= level.size / 2;
        const uint64_t move = forward ? arc.shift : level.size - arc.shift;
        const uint64_t at = Offset(x, arc.start, level.size);
        const uint64_t distance = forward ? arc.length - at : at + 1;
        times = std::min(times, (distance + move - 1) / move);
    }
    // times stays below 2^32 + 1 and the shift below the size, so the product fits.
    x = (x + times % level.size * arc.shift % level.size) % level.size;
    rows -= times * arc.time;
    carries += static_cast<uint32_t>(times) * arc.carries;
    return true;
}

// The next level of a level whose arcs all move forward, none by more than the shortest arc is
// long: every point then passes every arc in turn and enters the arc with the largest move within
// one move of the arc before it, and nowhere else. False when the level is not so or the map would
// take too many arcs.
bool NextLevel(const Level& level, Level& next, uint64_t& windowStart) {
    const size_t count = level.arcs.size();
    if (count < 2) return false;
    size_t widest = 0;
    uint64_t shortest = UINT64_MAX;
    for (size_t i = 0; i < count; ++i) {
        const LevelArc& arc = level.arcs[i];
        if (arc.shift == 0 || arc.shift > level.size / 2) return false;
        shortest = std::min(shortest, arc.length);
        if (arc.shift > level.arcs[widest].shift) widest = i;
    }
    if (level.arcs[widest].shift > shortest) return false;
    const uint64_t window = level.arcs[(widest + count - 1) % count].shift;
    const uint64_t entry = level.arcs[widest].start;
    // The window's points in pieces that have gone alike so far, each with where its first point is.
    struct Piece {
        uint64_t origin, width, at, time;
        uint32_t carries;
    };
    std::vector<Piece> pieces{{0, window, entry, 0, 0}}, passed;
    for (size_t step = 0; step < count; ++step) {
        const LevelArc& arc = level.arcs[(widest + step) % count];
        passed.clear();
        for (const Piece& piece : pieces) {
            // A point `from` into the piece leaves the arc after ceil((toEnd - from) / shift) moves.
            const uint64_t toEnd = arc.length - Offset(piece.at, arc.start, level.size);
            for (uint64_t from = 0; from < piece.width;) {
                const uint64_t times = (toEnd - from + arc.shift - 1) / arc.shift;
                const uint64_t to = std::min(piece.width, toEnd - (times - 1) * arc.shift);
                passed.push_back(Piece{piece.origin + from, to - from, (piece.at + from + times * arc.shift) % level.size,
                                       piece.time + times * arc.time,
                                       piece.carries + static_cast<uint32_t>(times) * arc.carries});
                from = to;
            }
        }
        if (passed.size() > kMaxLevelArcs) return false;
        pieces.swap(passed);
    }
    next.size = window;
    next.arcs.clear();
    for (const Piece& piece : pieces) {
        const uint64_t back = Offset(piece.at, entry, level.size);
        if (back + piece.width > window) return false;  // not for a level as checked above
        const LevelArc arc{piece.origin, piece.width, (back + window - piece.origin) % window, piece.time, piece.carries};
        LevelArc* last = next.arcs.empty() ? nullptr : &next.arcs.back();
        if (last != nullptr && last->shift == arc.shift && last->time == arc.time && last->carries == arc.carries) {
            last->length += arc.length;
        } else {
            next.arcs.push_back(arc);
        }
    }
    windowStart = entry;
    return true;
}

// Steps x on the level while the rows last: on the next level from its window where there is
// one, then in runs for the rest.
void StepLevel(const Level& level, uint64_t& x, uint64_t& rows, uint32_t& carries) {
    bool forward = true, backward = true;
    for (const LevelArc& arc : level.arcs) {
        forward = forward && arc.shift != 0 && arc.shift <= level.size / 2;
        backward = backward && arc.shift > level.size / 2;
    }
    // x follows every step of the level below, also when that runs out of memory.
    if (backward) {
        uint64_t mirrored = level.size - 1 - x;
        try {
            StepLevel(Mirrored(level), mirrored, rows, carries);
        } catch (const std::bad_alloc&) {
            x = level.size - 1 - mirrored;
            throw;
        }
        x = level.size - 1 - mirrored;
        return;
    }
    Level next;
    uint64_t entry = 0;
    // Each level is at most half as long as the one above, so this goes at most 32 deep.
    if (forward && NextLevel(level, next, entry)) {
        while (Offset(x, entry, level.size) >= next.size)
            if (!LevelRun(level, x, rows, carries)) return;
        uint64_t inWindow = Offset(x, entry, level.size);
        try {
            StepLevel(next, inWindow, rows, carries);
        } catch (const std::bad_alloc&) {
            x = (entry + inWindow) % level.size;
            throw;
        }
        x = (entry + inWindow) % level.size;
    }
    while (rows != 0 && LevelRun(level, x, rows, carries)) {
    }
}

}  // namespace

void StepInPasses(const ArcMap& rowMap, int32_t& error, uint64_t& rows, uint32_t& carries) {
    Level level;
    level.size = kCircle;
    for (size_t i = 0; i < rowMap.size(); ++i)
        level.arcs.push_back(LevelArc{rowMap[i].start, ArcEnd(rowMap, i) - rowMap[i].start, rowMap[i].shift, 1, rowMap[i].carries});
    // The arcs on both sides of 0 are one where they move alike.
    if (level.arcs.size() > 1 && level.arcs.front().shift == level.arcs.back().shift &&
        level.arcs.front().carries == level.arcs.back().carries) {
        level.arcs.back().length += level.arcs.front().length;
        level.arcs.erase(level.arcs.begin());
    }
    uint64_t x = static_cast<uint32_t>(error);
    try {
        StepLevel(level, x, rows, carries);
    } catch (const std::bad_alloc&) {
        error = static_cast<int32_t>(static_cast<uint32_t>(x));
        throw;
    }
    error = static_cast<int32_t>(static_cast<uint32_t>(x));
}

}  // namespace wrapped
}  // namespace swr
