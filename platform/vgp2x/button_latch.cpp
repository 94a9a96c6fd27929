// The short-press latch of the window's keys (see button_latch.h).
#include "platform/vgp2x/button_latch.h"

namespace vgp2x {

void ButtonLatch::Press(uint32_t buttons) {
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(buttons & mask) || (held_ & mask)) continue;  // a second press before a read is one
        held_ |= mask;
        pressedAt_[bit] = reads_;
        sleptAt_[bit] = kNotYet;
    }
}

template <typename Seen>
void ButtonLatch::LetGo(Seen seen) {
    for (int bit = 0; held_ != 0 && bit < 32; ++bit) {
        if ((held_ & (1u << bit)) && seen(bit)) held_ &= ~(1u << bit);
    }
}

void ButtonLatch::Read() {
    ++reads_;
    if (readSinceFrame_) programRead_ = reads_ - 1;
    readSinceFrame_ = true;
    if (held_ == 0) return;
    LetGo([this](int bit) { return programRead_ > pressedAt_[bit] && programRead_ - pressedAt_[bit] > kSpinReads; });
}

void ButtonLatch::Presented() {
    readSinceFrame_ = false;
    LetGo([this](int bit) { return programRead_ > pressedAt_[bit]; });
}

void ButtonLatch::Slept() {
    LetGo([this](int bit) {
        if (sleptAt_[bit] == kNotYet) {
            sleptAt_[bit] = reads_;
            return false;
        }
        return programRead_ > sleptAt_[bit];
    });
}

}  // namespace vgp2x
