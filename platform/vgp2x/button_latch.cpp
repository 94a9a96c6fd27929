// The window's key edges as the program reads them (see button_latch.h).
#include "platform/vgp2x/button_latch.h"

namespace vgp2x {

void ButtonLatch::Flip(int bit) {
    const uint32_t mask = 1u << bit;
    shown_ ^= mask;
    unread_ |= mask;
    shownAt_[bit] = reads_;
    sleptAt_[bit] = kNotYet;
}

void ButtonLatch::Keys(uint32_t word) {
    const uint32_t changed = word ^ keys_;
    keys_ = word;
    for (int bit = 0; bit < 32 && changed >> bit != 0; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(changed & mask)) continue;
        if (!(unread_ & mask) && edges_[bit] == 0) {
            Flip(bit);
            continue;
        }
        // Past the bound, the newest press and release fold into the edge before them: the
        // count keeps its parity, so the button still ends as the key is.
        if (edges_[bit] < kMaxWaitingEdges) ++edges_[bit];
        else --edges_[bit];
        waiting_ = edges_[bit] != 0 ? (waiting_ | mask) : (waiting_ & ~mask);
    }
}

void ButtonLatch::Settle(uint32_t buttons) {
    for (int bit = 0; bit < 32 && buttons >> bit != 0; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(buttons & mask)) continue;
        edges_[bit] = 0;
        waiting_ &= ~mask;
        unread_ &= ~mask;
        shown_ = (shown_ & ~mask) | (keys_ & mask);
    }
}

template <typename ReadNow>
void ButtonLatch::Advance(ReadNow read) {
    for (int bit = 0; bit < 32 && unread_ >> bit != 0; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(unread_ & mask) || !read(bit)) continue;
        unread_ &= ~mask;
        if (edges_[bit] == 0) continue;
        if (--edges_[bit] == 0) waiting_ &= ~mask;
        Flip(bit);
    }
}

void ButtonLatch::Read() {
    ++reads_;
    if (readSinceFrame_) programRead_ = reads_ - 1;
    readSinceFrame_ = true;
    if (unread_ == 0) return;
    Advance([this](int bit) { return programRead_ > shownAt_[bit] && programRead_ - shownAt_[bit] > kSpinReads; });
}

void ButtonLatch::Presented() {
    readSinceFrame_ = false;
    Advance([this](int bit) { return programRead_ > shownAt_[bit]; });
}

void ButtonLatch::Slept() {
    Advance([this](int bit) {
        if (sleptAt_[bit] == kNotYet) {
            sleptAt_[bit] = reads_;
            return false;
        }
        return programRead_ > sleptAt_[bit];
    });
}

}  // namespace vgp2x
