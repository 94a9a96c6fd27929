// The buttons as a read of the program finds them: each button as it is now, plus a press of it
// that no read saw, kept as a button's own latch would keep it, on these terms:
// - A read says which buttons it looks at: it shows their kept presses and takes them, so a press
//   is shown once, to a read of its own button; a look at one button leaves another's press.
// - Presses act in the order they were made: a press not yet shown to a read of its button (kept,
//   or still held) is dropped once a read shows another button that was pressed after it began,
//   or that was held while it was down. So a tap never acts after a later press has acted, nor
//   after a button held with it has (B tapped, then Down: the arrow moves, B is gone; Down, then
//   B: B still acts, after Down).
// - A kept press waits for that read, after its release, the later of kKeptPressMicros of device
//   time and kKeptPressFrames frames shown, no longer: a press acts on the screen, and at the
//   moment, it was made on, or not at all, at any frame rate. While the program waits for input
//   and shows no frames (Rest), the time alone bounds it.
// - A button held at a look has been seen: its release is no new press. A read that only watches
//   for a change (a wait's poll) sees every button held and the kept presses it can show, and
//   takes none; what it saw lasts only until the wait rests or a frame is shown, and a kept press
//   it did not show stays kept.
// - A read that only checks (Peek: the quit check, which acts on both volume keys alone) shows
//   what a look would and changes nothing: no press is taken, seen or dropped by it.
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
    // A kept press lives the later of these after its release. The time: long enough that a menu
    // looking every tenth frame (1/6 s at 60 Hz) sees a tap made between two of its looks, also
    // one it leaves for its next tick (Down, then B before one look: B is read some 0.2 s after
    // its release). The frames: the same at 60 Hz, and what keeps that true when frames come
    // slower (the menu's ten frames are 0.5 s at 20 frames a second).
    static constexpr uint64_t kKeptPressMicros = 250000;
    static constexpr uint64_t kKeptPressFrames = 15;

    explicit ButtonLatch(uint32_t lever = 0) : lever_(lever) {}

    // The keys at device time `now` (microseconds; never earlier than a time given before).
    void Keys(uint32_t word, uint64_t now);
    uint32_t keys() const { return keys_; }
    // A read that looks at `looked`: the word it finds. The kept presses it shows are taken.
    uint32_t Look(uint32_t looked, uint64_t now);
    // A read that only watches for a change: the word it finds; nothing is taken yet.
    uint32_t Watch(uint64_t now);
    // A read that only checks `looked`: the word a look would find; nothing changes.
    uint32_t Peek(uint32_t looked, uint64_t now);
    // A frame was shown: what a watch saw and no look took is gone.
    void FrameShown();
    // The program rests in a wait for input: what a watch saw and no look took is gone, and until
    // a frame is shown a kept press lives kKeptPressMicros only.
    void Rest();
    // A wait for input begins on a screen shown at device time `shown`: no press let go before
    // then is kept.
    void Forget(uint64_t shown);

private:
    static constexpr int kBits = 32;
    // Kept presses past their time are dropped.
    void Expire(uint64_t now);
    // Of the kept presses `waiting`, those a read of `looked` that shows `shown` can show too,
    // the first released first.
    uint32_t Admitted(uint32_t shown, uint32_t waiting, uint32_t looked) const;
    // A read showed `shown`: the presses it did not show that a button of it overtook are dropped.
    void DropOvertaken(uint32_t shown);

    uint32_t lever_;
    uint32_t keys_ = 0;
    uint32_t begun_ = 0;    // held, and no read has seen it held yet
    uint32_t kept_ = 0;     // a press begun and ended with no read seeing it
    uint32_t watched_ = 0;  // held or kept presses a watch has seen
    uint64_t frames_ = 0;   // frames shown
    bool resting_ = false;  // in a wait for input since the last frame shown
    uint64_t presses_ = 0;  // presses made, in order
    uint64_t releasedAt_[kBits] = {};
    uint64_t releasedFrame_[kBits] = {};
    uint64_t pressNumber_[kBits] = {};  // which press, in order, the button's press is
    uint32_t together_[kBits] = {};     // what was held with the button in its press
};

}  // namespace vgp2x
