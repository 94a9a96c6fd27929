// The buttons' kept presses (see button_latch.h).
#include "platform/vgp2x/button_latch.h"

namespace vgp2x {

void ButtonLatch::Keys(uint32_t word) {
    const uint32_t pressed = word & ~keys_;
    const uint32_t released = keys_ & ~word;
    keys_ = word;
    begun_ |= pressed;
    kept_ |= released & begun_;
    begun_ &= ~released;
}

uint32_t ButtonLatch::Look(uint32_t looked) {
    const uint32_t word = keys_ | ((kept_ | watched_) & looked);
    kept_ &= ~looked;
    watched_ &= ~looked;
    begun_ &= ~looked;
    return word;
}

uint32_t ButtonLatch::Watch() {
    watched_ |= kept_;
    kept_ = 0;
    return keys_ | watched_;
}

void ButtonLatch::Drop(uint32_t buttons) {
    kept_ &= ~buttons;
    watched_ &= ~buttons;
    begun_ &= ~buttons;
}

}  // namespace vgp2x
