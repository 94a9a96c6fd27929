// FreeRunIndex: which blocks of a fixed arena are free, as a segment tree over the blocks. Each
// node knows, for its range, the longest free run and the free runs at its two ends, so the
// lowest block that starts n free blocks is found, and a range is marked free or taken, in
// O(log blocks). The storage is a fixed member array: nothing is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

template <uint32_t kBlocks>
class FreeRunIndex {
    static_assert(kBlocks > 0 && (kBlocks & (kBlocks - 1)) == 0, "a power of two, so halves are equal");

public:
    static constexpr uint32_t kNone = UINT32_MAX;

    FreeRunIndex() { MarkAll(true); }

    void MarkAll(bool free) { Assign(1, kBlocks, free); }
    // Blocks first .. first + count - 1, which must lie in the arena.
    void Mark(uint32_t first, uint32_t count, bool free) {
        if (count != 0) Mark(1, 0, kBlocks, first, first + count, free);
    }

    // The lowest block that starts count free blocks, kNone when none does or count is 0.
    uint32_t LowestFit(uint32_t count) const {
        if (count == 0 || nodes_[1].longest < count) return kNone;
        uint32_t node = 1, first = 0, length = kBlocks;
        for (;;) {
            // A node marked whole is free whole here (it holds count free blocks); its children
            // may not have heard of the marking yet.
            if (nodes_[node].head == length) return first;
            length /= 2;
            const Span& left = nodes_[2 * node];
            const Span& right = nodes_[2 * node + 1];
            if (left.longest >= count) {
                node = 2 * node;
            } else if (left.tail + right.head >= count) {
                return first + length - left.tail;
            } else {
                node = 2 * node + 1;
                first += length;
            }
        }
    }

private:
    enum : uint8_t { kNoneDue, kFreeDue, kTakenDue };
    struct Span {
        uint32_t longest = 0;  // longest free run in the range
        uint32_t head = 0;     // free blocks at its start
        uint32_t tail = 0;     // free blocks at its end
        uint8_t due = kNoneDue;  // a whole-range marking not yet passed to the children
    };

    void Assign(uint32_t node, uint32_t length, bool free) {
        Span& s = nodes_[node];
        s.longest = s.head = s.tail = free ? length : 0;
        s.due = free ? kFreeDue : kTakenDue;
    }

    void Mark(uint32_t node, uint32_t first, uint32_t end, uint32_t from, uint32_t to, bool free) {
        if (from <= first && end <= to) {
            Assign(node, end - first, free);
            return;
        }
        const uint32_t half = (end - first) / 2;
        const uint32_t middle = first + half;
        Span& s = nodes_[node];
        if (s.due != kNoneDue) {
            Assign(2 * node, half, s.due == kFreeDue);
            Assign(2 * node + 1, half, s.due == kFreeDue);
            s.due = kNoneDue;
        }
        if (from < middle) Mark(2 * node, first, middle, from, to, free);
        if (to > middle) Mark(2 * node + 1, middle, end, from, to, free);
        const Span& left = nodes_[2 * node];
        const Span& right = nodes_[2 * node + 1];
        s.head = left.head == half ? half + right.head : left.head;
        s.tail = right.tail == half ? half + left.tail : right.tail;
        s.longest = std::max({left.longest, right.longest, left.tail + right.head});
    }

    // Node 1 is the whole arena, node i's halves are 2i and 2i + 1; the leaves are the blocks.
    std::array<Span, 2 * kBlocks> nodes_{};
};
