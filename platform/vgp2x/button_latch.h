// The buttons as a read of the program finds them: each button as it is now, plus one press of it
// that began and ended since the program last looked at that button, as a button's own latch
// would keep it. A read says which buttons it looks at: it shows their kept presses and takes
// them, so a press is shown once, to the next read of its own button, and never later; a look at
// one button leaves another's press for that button's own read. A watching read (a wait polling
// for a change) shows every kept press and takes none, but what it showed lasts only until the
// wait rests or a frame is shown: a wait that looks at other things (the stylus) leaves no press
// for a look long after. A button held at a look has been seen: its release after that is no new
// press.
#pragma once

#include <cstdint>

namespace vgp2x {

class ButtonLatch {
public:
    static constexpr uint32_t kEveryButton = UINT32_MAX;

    // The keys now (GP2X button bits).
    void Keys(uint32_t word);
    uint32_t keys() const { return keys_; }
    // A read that looks at `looked`: the word it finds. The kept presses of `looked` are taken.
    uint32_t Look(uint32_t looked);
    // A read that only watches for a change: every kept press shows, none is taken yet.
    uint32_t Watch();
    // The wait rested or a frame was shown: presses a watch showed and no look took are gone.
    void EndWatch() { watched_ = 0; }
    // These buttons keep no press (the stick is one lever: a new direction replaces a push of
    // another that was not read yet).
    void Drop(uint32_t buttons);

private:
    uint32_t keys_ = 0;
    uint32_t begun_ = 0;  // pressed since the last look at the button
    uint32_t kept_ = 0;   // a press begun and ended since that look
    uint32_t watched_ = 0;  // kept presses a watch has shown
};

}  // namespace vgp2x
