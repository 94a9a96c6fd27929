// The wrapped one-row map of an error term and its powers as arcs of the 32-bit circle, shared by
// the jump and its passes around the circle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace swr {
namespace wrapped {

// From `start` up to the next arc's start, every error term moves by `shift` (modulo 2^32) and
// carries `carries` times (modulo 2^32).
struct Arc {
    uint32_t start;
    uint32_t shift;
    uint32_t carries;
};

// A power of the row map: arcs sorted by start, the first at 0, together the whole circle.
using ArcMap = std::vector<Arc>;

constexpr uint64_t kCircle = uint64_t{1} << 32;

inline uint64_t ArcEnd(const ArcMap& map, size_t i) { return i + 1 < map.size() ? map[i + 1].start : kCircle; }

// Steps the error term on the one-row map `rowMap` while `rows` last, as passes around the circle: where
// every arc moves the term the same way round, by no more than the shortest arc is long, the
// first-return map to the window where the term enters the arc with the largest move is a map of
// the same kind on a shorter circle, and so on down; `rows` is left 0. May throw std::bad_alloc
// with error, rows and carries consistent.
void StepInPasses(const ArcMap& rowMap, int32_t& error, uint64_t& rows, uint32_t& carries);

}  // namespace wrapped
}  // namespace swr
