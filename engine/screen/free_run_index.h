// FreeRunIndex: which blocks of a fixed arena are free: one bit a block in 64-bit words, a summary
// with one bit a word (the word has a free block), and over the words a segment tree whose nodes
// know, for their range, the longest free run and the free runs at its two ends. Marking n blocks
// free or taken sets their bits, O(n / 64), and notes their words; the tree catches up with the
// noted words only when a look-up needs it. The lowest free block is two ctz away; the lowest
// block that starts n free blocks comes from the bits of the first few words that have a free
// block, else from the tree in O(log blocks). For 32,768 blocks the whole index is 16 KB, kept
// in the object: nothing is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

template <uint32_t kBlocks>
class FreeRunIndex {
    static constexpr uint32_t kWordBits = 64;
    static constexpr uint32_t kWords = kBlocks / kWordBits;
    static_assert(kBlocks % kWordBits == 0 && kWords >= 2 && (kWords & (kWords - 1)) == 0,
                  "whole words, a power of two of them, so that every node's halves are equal");

public:
    static constexpr uint32_t kNone = UINT32_MAX;

    FreeRunIndex() { MarkAll(true); }

    void MarkAll(bool free) {
        taken_.fill(free ? 0 : ~uint64_t{0});
        hasFree_.fill(0);
        for (uint32_t w = 0; w < kWords; ++w) {
            if (free) hasFree_[w / kWordBits] |= WordBit(w);
            SummariseWord(w);
        }
        UpdateAncestors(0, kWords - 1);
        changedWords_.fill(0);
    }

    // Blocks first .. first + count - 1, which must lie in the arena. A run inside one word (all
    // sprites of up to 64 KB that do not straddle one) is a few stores inline.
    void Mark(uint32_t first, uint32_t count, bool free) {
        // A lone block's bit is a branch away from count, not computed from it: freeing then
        // waits on one table read less.
        if (count == 1) MarkInWord(first / kWordBits, uint64_t{1} << (first % kWordBits), free);
        else if (count - 1 < kWordBits - first % kWordBits)
            MarkInWord(first / kWordBits, RunBits(first, count), free);
        else MarkRun(first, count, free);
    }

    // The lowest block that starts count free blocks, kNone when none does or count is 0.
    uint32_t LowestFit(uint32_t count) {
        const uint32_t w = FirstWordWithFree();
        if (w != kNone && count - 1 < kWordBits) {
            // Every word before w is taken, so a fit inside w is the lowest (one reaching into the
            // next word starts after it). Mostly it starts at w's first free block: confirmed by a
            // branch, so that the answer waits on no more than that block's bit scan.
            const uint64_t taken = taken_[w];
            const uint32_t first = static_cast<uint32_t>(__builtin_ctzll(~taken));
            if (count <= kWordBits - first && (taken & RunBits(first, count)) == 0) return w * kWordBits + first;
            const uint64_t fits = FitsInWord(taken, count);
            if (fits != 0) return w * kWordBits + static_cast<uint32_t>(__builtin_ctzll(fits));
        }
        return count == 1 ? kNone : LowestRunFit(count);
    }

    // LowestFit(count) and, when there is one, Mark(it, count, false).
    uint32_t TakeLowestFit(uint32_t count) {
        if (count == 1) {
            // The lowest free block; its bit is set from the word alone, not from the bit scan.
            const uint32_t w = FirstWordWithFree();
            if (w == kNone) return kNone;
            const uint64_t taken = taken_[w];
            const uint64_t now = taken | (taken + 1);
            taken_[w] = now;
            if (now == ~uint64_t{0}) hasFree_[w / kWordBits] &= ~WordBit(w);
            uint64_t& changed = changedWords_[w / kWordBits];
            if ((changed & WordBit(w)) == 0) changed |= WordBit(w);
            return w * kWordBits + static_cast<uint32_t>(__builtin_ctzll(~taken));
        }
        const uint32_t b = LowestFit(count);
        if (b != kNone) Mark(b, count, false);
        return b;
    }

private:
    // Words with a free block that a look-up reads bit by bit before it asks the tree. Each holds a
    // free block the old walk read, and a run it jumped, so the tree is asked only where that walk
    // would have read 32 table entries or more.
    static constexpr uint32_t kScanWords = 16;
    static constexpr uint32_t kScanGaveUp = kNone - 1;

    static constexpr uint64_t WordBit(uint32_t w) { return uint64_t{1} << (w % kWordBits); }

    __attribute__((noinline)) void MarkRun(uint32_t first, uint32_t count, bool free) {
        if (count == 0) return;
        const uint32_t last = first + count - 1;
        const uint32_t firstWord = first / kWordBits;
        const uint32_t lastWord = last / kWordBits;
        for (uint32_t w = firstWord; w <= lastWord; ++w) {
            const uint32_t from = w == firstWord ? first % kWordBits : 0;
            const uint32_t to = w == lastWord ? last % kWordBits : kWordBits - 1;
            MarkInWord(w, (~uint64_t{0} >> (kWordBits - 1 - to)) & (~uint64_t{0} << from), free);
        }
    }

    __attribute__((noinline)) uint32_t LowestRunFit(uint32_t count) {
        if (count == 0 || count > kBlocks) return kNone;
        const uint32_t b = ScanWords(count);
        return b == kScanGaveUp ? TreeFit(count) : b;
    }

    // The summary bits are stored only when they change (a branch, mostly foreseen), so that the
    // next look-up reads them without waiting on this store.
    void MarkInWord(uint32_t w, uint64_t bits, bool free) {
        uint64_t& hasFree = hasFree_[w / kWordBits];
        if (free) {
            taken_[w] &= ~bits;
            if ((hasFree & WordBit(w)) == 0) hasFree |= WordBit(w);
        } else {
            taken_[w] |= bits;
            if (taken_[w] == ~uint64_t{0}) hasFree &= ~WordBit(w);
        }
        uint64_t& changed = changedWords_[w / kWordBits];
        if ((changed & WordBit(w)) == 0) changed |= WordBit(w);
    }

    // The first word that has a free block, kNone when there is none.
    uint32_t FirstWordWithFree() const {
        for (uint32_t i = 0; i < hasFree_.size(); ++i) {
            if (hasFree_[i] != 0) return i * kWordBits + static_cast<uint32_t>(__builtin_ctzll(hasFree_[i]));
        }
        return kNone;
    }

    // The bits of blocks first .. first + count - 1 in their word (count 1 to 64, inside the word).
    static uint64_t RunBits(uint32_t first, uint32_t count) {
        return (~uint64_t{0} >> (kWordBits - count)) << (first % kWordBits);
    }

    // Bit i is set when bits i .. i + count - 1 of the word are free (count at most 64).
    static uint64_t FitsInWord(uint64_t taken, uint32_t count) {
        uint64_t fits = ~taken;
        for (uint32_t span = 1; span < count;) {
            const uint32_t step = std::min(span, count - span);
            fits &= fits >> step;
            span += step;
        }
        return fits;
    }

    // The lowest fit read from the bits of the first kScanWords words that have a free block,
    // carrying the free blocks at the end of one word into the next; kNone when those are all
    // such words, kScanGaveUp when the fit lies further on.
    uint32_t ScanWords(uint32_t count) const {
        uint32_t wordsLeft = kScanWords;
        uint32_t carried = 0;  // free blocks just before word `next`
        uint32_t next = 0;
        for (uint32_t i = 0; i < hasFree_.size(); ++i) {
            for (uint64_t pending = hasFree_[i]; pending != 0; pending &= pending - 1) {
                const uint32_t w = i * kWordBits + static_cast<uint32_t>(__builtin_ctzll(pending));
                if (wordsLeft-- == 0) return kScanGaveUp;
                if (w != next) carried = 0;  // a wholly taken word lies between
                const uint64_t taken = taken_[w];
                const uint32_t head = taken == 0 ? kWordBits : static_cast<uint32_t>(__builtin_ctzll(taken));
                if (carried + head >= count) return w * kWordBits - carried;
                if (count <= kWordBits) {
                    const uint64_t fits = FitsInWord(taken, count);
                    if (fits != 0) return w * kWordBits + static_cast<uint32_t>(__builtin_ctzll(fits));
                }
                carried = taken == 0 ? carried + kWordBits : static_cast<uint32_t>(__builtin_clzll(taken));
                next = w + 1;
            }
        }
        return kNone;
    }

    // The lowest fit from the tree, brought up to date first: O(log blocks) and a word's bits.
    uint32_t TreeFit(uint32_t count) {
        CatchUp();
        if (nodes_[1].longest < count) return kNone;
        // Down from the root, always into a range that holds such a run.
        uint32_t node = 1, first = 0, length = kBlocks;
        while (node < kWords) {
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
        return first + static_cast<uint32_t>(__builtin_ctzll(FitsInWord(taken_[node - kWords], count)));
    }

    struct Span {
        uint32_t longest = 0;  // longest free run in the range
        uint32_t head = 0;     // free blocks at its start
        uint32_t tail = 0;     // free blocks at its end
    };

    // Brings the tree up to the words marked since it was last asked.
    void CatchUp() {
        for (uint32_t i = 0; i < changedWords_.size(); ++i) {
            for (uint64_t pending = changedWords_[i]; pending != 0; pending &= pending - 1) {
                const uint32_t w = i * kWordBits + static_cast<uint32_t>(__builtin_ctzll(pending));
                SummariseWord(w);
                UpdateAncestors(w, w);
            }
            changedWords_[i] = 0;
        }
    }

    void SummariseWord(uint32_t w) {
        const uint64_t taken = taken_[w];
        Span& s = nodes_[kWords + w];
        if (taken == 0) {
            s.longest = s.head = s.tail = kWordBits;
            return;
        }
        s.head = static_cast<uint32_t>(__builtin_ctzll(taken));
        s.tail = static_cast<uint32_t>(__builtin_clzll(taken));
        s.longest = 0;
        // Run by run over the free bits (at most 32 runs).
        for (uint64_t free = ~taken; free != 0;) {
            free >>= __builtin_ctzll(free);
            const uint32_t run = static_cast<uint32_t>(__builtin_ctzll(~free));  // free has a 0 above
            s.longest = std::max(s.longest, run);
            free >>= run;
        }
    }

    // Recomputes the nodes above words firstWord .. lastWord, level by level.
    void UpdateAncestors(uint32_t firstWord, uint32_t lastWord) {
        uint32_t low = (kWords + firstWord) / 2, high = (kWords + lastWord) / 2, half = kWordBits;
        for (;;) {
            bool changed = false;
            for (uint32_t node = low; node <= high; ++node) {
                const Span& left = nodes_[2 * node];
                const Span& right = nodes_[2 * node + 1];
                const Span s = {std::max({left.longest, right.longest, left.tail + right.head}),
                                left.head == half ? half + right.head : left.head,
                                right.tail == half ? half + left.tail : right.tail};
                Span& old = nodes_[node];
                changed |= s.longest != old.longest || s.head != old.head || s.tail != old.tail;
                old = s;
            }
            // Nodes that came out as they were leave everything above them as it is.
            if (low == 1 || !changed) return;
            low /= 2;
            high /= 2;
            half *= 2;
        }
    }

    // Bit i of word w: block 64 w + i is taken.
    std::array<uint64_t, kWords> taken_{};
    // Bit i of entry j: word 64 j + i has a free block.
    std::array<uint64_t, (kWords + kWordBits - 1) / kWordBits> hasFree_{};
    // Bit i of entry j: word 64 j + i was marked since the tree last caught up.
    std::array<uint64_t, (kWords + kWordBits - 1) / kWordBits> changedWords_{};
    // Node 1 is the whole arena, node n's halves are 2n and 2n + 1; node kWords + w is word w.
    std::array<Span, 2 * kWords> nodes_{};
};
