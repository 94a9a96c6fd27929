// The four arrows of a keyboard, or of the input script, as the stick's one lever: two
// neighbouring arrows held give their diagonal's own bit, two opposite ones cancel. So a diagonal
// let go arm by arm moves the lever to the arm still held, which the device takes as the same
// push (button_latch.h).
#pragma once

#include <cstdint>

#include "platform/vgp2x/hardware.h"

namespace vgp2x {

// `held` with its four straight arrows (kButtonUp, kButtonDown, kButtonLeft, kButtonRight) made
// the one direction of the lever they give together.
constexpr uint32_t StickOfArrows(uint32_t held) {
    constexpr uint32_t kArrows = kButtonUp | kButtonDown | kButtonLeft | kButtonRight;
    const bool up = held & kButtonUp, down = held & kButtonDown, left = held & kButtonLeft,
               right = held & kButtonRight;
    const bool u = up && !down, d = down && !up, l = left && !right, r = right && !left;
    const uint32_t stick = u && l   ? kButtonUpLeft
                           : u && r ? kButtonUpRight
                           : d && l ? kButtonDownLeft
                           : d && r ? kButtonDownRight
                           : u      ? kButtonUp
                           : d      ? kButtonDown
                           : l      ? kButtonLeft
                           : r      ? kButtonRight
                                    : 0u;
    return (held & ~kArrows) | stick;
}

}  // namespace vgp2x
