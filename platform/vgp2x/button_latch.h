// The buttons as a read of the program finds them: each button as it is now, plus a press of it
// that no read saw, kept as a button's own latch would keep it, on these terms:
// - A read says which buttons it looks at: it shows their kept presses and takes them, so a press
//   is shown once, to a read of its own button; a look at one button leaves another's press.
// - A kept press waits for that read kKeptPressMicros of device time after its release, no
//   longer: a press acts on the screen, and at the moment, it was made on, or not at all.
// - A button held at a look has been seen: its release is no new press. A read that only watches
//   for a change (a wait's poll) sees every button held and every kept press and takes none; what
//   it saw lasts only until the wait rests or a frame is shown (EndWatch).
// - A wait for input takes no press let go before its screen was shown (Forget): only a button
//   held as it begins, or pressed on its screen, ends it.
// - Two buttons a read looks at show down together only if they were held together at some
//   moment: a kept press that was not held with a button shown is left out of that read, and
//   waits, within its time, for a read without the other (first released, first shown).
// - The stick is one lever (the `lever` bits): moving between its directions without passing the
//   centre is the same push, seen or unseen as before, never a new press; a push kept when a new
//   one begins from the centre gives way to it.
#pragma once

#include <cstdint>

namespace vgp2x {

class ButtonLatch {
public:
    static constexpr uint32_t kEveryButton = UINT32_MAX;
    // Long enough that a menu looking every tenth frame (1/6 s at 60 Hz) sees a tap made between
    // two of its looks, also one it leaves for its next tick (Down, then B before one look: B is
    // read some 0.2 s after its release); short enough that a press it leaves unread while it
    // acts on another button (B while the held stick moves the arrow at every look) acts one
    // tick late at most, and only when made in the last 0.08 s before the look that moved it.
    static constexpr uint64_t kKeptPressMicros = 250000;

    explicit ButtonLatch(uint32_t lever = 0) : lever_(lever) {}

    // The keys at device time `now` (microseconds; never earlier than a time given before).
    void Keys(uint32_t word, uint64_t now);
    uint32_t keys() const { return keys_; }
    // A read that looks at `looked`: the word it finds. The kept presses it shows are taken.
    uint32_t Look(uint32_t looked, uint64_t now);
    // A read that only watches for a change: the word it finds; nothing is taken yet.
    uint32_t Watch(uint64_t now);
    // The wait rested or a frame was shown: what a watch saw and no look took is gone.
    void EndWatch() { watched_ = 0; }
    // A wait for input begins on a screen shown at device time `shown`: no press let go before
    // then is kept.
    void Forget(uint64_t shown);

private:
    static constexpr int kBits = 32;
    // Kept presses released more than kKeptPressMicros before `now` are dropped.
    void Expire(uint64_t now);
    // Of the kept presses `waiting`, those a read of `looked` that shows `shown` can show too,
    // the first released first.
    uint32_t Admitted(uint32_t shown, uint32_t waiting, uint32_t looked) const;

    uint32_t lever_;
    uint32_t keys_ = 0;
    uint32_t begun_ = 0;    // held, and no read has seen it held yet
    uint32_t kept_ = 0;     // a press begun and ended with no read seeing it
    uint32_t watched_ = 0;  // held or kept presses a watch has seen
    uint64_t releasedAt_[kBits] = {};
    uint32_t together_[kBits] = {};  // what was held with the button in its press
};

}  // namespace vgp2x
