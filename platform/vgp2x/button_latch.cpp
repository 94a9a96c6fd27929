// The buttons' kept presses (see button_latch.h).
#include "platform/vgp2x/button_latch.h"

#include <algorithm>

namespace vgp2x {

namespace {

// Calls each(index, mask) for every set bit, lowest first, and stops once no higher bit is left:
// bits 0b1010 give each(1, 2), then each(3, 8).
template <typename Each>
void ForEachBit(uint32_t bits, Each each) {
    for (int i = 0; bits != 0; ++i, bits >>= 1) {
        if (bits & 1u) each(i, 1u << i);
    }
}

}  // namespace

// A button is pressed when set in word but not in keys_, and up when set in keys_ but not in word.
// The lever's bits are then removed from pressed and released when the stick stays off the centre,
// so a change of direction is neither a press nor a release. The closing lines move new presses
// into begun_, turn released unseen presses into kept ones, and clear the released bits from
// begun_.
void ButtonLatch::Keys(uint32_t word, uint64_t now) {
    const uint32_t up = keys_ & ~word;
    uint32_t pressed = word & ~keys_, released = up;
    const uint32_t leverWas = keys_ & lever_, leverNow = word & lever_;
    if (leverWas != 0 && leverNow != 0) {
        // The lever moved without passing the centre: the same push in a new direction.
        if (leverWas != leverNow) {
            uint32_t company = 0;
            uint64_t number = 0;
            // The new direction inherits the old directions' company and their latest press
            // number, so DropOvertaken judges it as the same push.
            ForEachBit(leverWas, [&](int i, uint32_t) {
                company |= together_[i];
                number = std::max(number, pressNumber_[i]);
            });
            ForEachBit(leverNow & ~leverWas, [&](int i, uint32_t) {
                together_[i] = company;
                pressNumber_[i] = number;
            });
            // The push stays unseen only if every old direction was still unseen; otherwise the
            // new direction starts out seen, and its release is kept as no press.
            const bool unseen = (begun_ & leverWas) == leverWas;
            begun_ = (begun_ & ~lever_) | (unseen ? leverNow : 0);
            // A kept push pressed again is this push: it moves on with it, and is not left behind.
            kept_ &= ~(leverWas & ~leverNow);
            watched_ &= ~(leverWas & ~leverNow);
        }
        pressed &= ~lever_;
        released &= ~lever_;
    } else if (leverNow != 0) {
        // A new push replaces a kept push of another direction.
        kept_ &= ~(lever_ & ~leverNow);
        watched_ &= ~(lever_ & ~leverNow);
    }
    // A press again of a button whose press waits still counts as that one press, now made later.
    ForEachBit(pressed & ~(kept_ | watched_), [&](int i, uint32_t) { together_[i] = 0; });
    // One number per call: buttons pressed in the same call share it, so neither overtakes the
    // other.
    if (pressed != 0) ++presses_;
    ForEachBit(pressed, [&](int i, uint32_t) { pressNumber_[i] = presses_; });
    ForEachBit(word, [&](int i, uint32_t) { together_[i] |= word; });
    ForEachBit(up, [&](int i, uint32_t) {
        releasedAt_[i] = now;
        releasedFrame_[i] = frames_;
    });
    keys_ = word;
    begun_ |= pressed;
    kept_ |= released & begun_;
    begun_ &= ~released;
}

void ButtonLatch::Expire(uint64_t now) {
    ForEachBit((kept_ | watched_) & ~keys_, [&](int i, uint32_t bit) {
        // Example: released at 1,000,000 µs on frame 40. The press is dropped once now passes
        // 1,250,000 and frames_ reaches 55, or as soon as the time passes while resting.
        const bool framesPassed = resting_ || frames_ - releasedFrame_[i] >= kKeptPressFrames;
        if (now > releasedAt_[i] + kKeptPressMicros && framesPassed) {
            kept_ &= ~bit;
            watched_ &= ~bit;
        }
    });
}

void ButtonLatch::FrameShown() {
    ++frames_;
    watched_ = 0;
    resting_ = false;
}

void ButtonLatch::Rest() {
    watched_ = 0;
    resting_ = true;
}

void ButtonLatch::Forget(uint64_t shown) {
    ForEachBit((kept_ | watched_) & ~keys_, [&](int i, uint32_t bit) {
        // Strictly earlier: a release at the very moment of the shown frame stays kept.
        if (releasedAt_[i] < shown) {
            kept_ &= ~bit;
            watched_ &= ~bit;
        }
    });
}

// Takes the earliest released waiting press on each pass, with ties going to the lower bit. The
// press is admitted only if every looked button already shown or admitted, other than itself, was
// held with it. So with B shown and Down's company lacking B, Down is left out and waits.
uint32_t ButtonLatch::Admitted(uint32_t shown, uint32_t waiting, uint32_t looked) const {
    uint32_t admitted = 0;
    while (waiting != 0) {
        int first = -1;
        ForEachBit(waiting, [&](int i, uint32_t) {
            if (first < 0 || releasedAt_[i] < releasedAt_[first]) first = i;
        });
        const uint32_t bit = 1u << first;
        waiting &= ~bit;
        if (((shown | admitted) & looked & ~together_[first] & ~bit) == 0) admitted |= bit;
    }
    return admitted;
}

void ButtonLatch::DropOvertaken(uint32_t shown) {
    ForEachBit((kept_ | watched_ | begun_) & ~shown, [&](int i, uint32_t bit) {
        bool overtaken = (shown & together_[i]) != 0;
        // A shown button with a later press number than this press also overtakes it.
        ForEachBit(shown, [&](int j, uint32_t) { overtaken = overtaken || pressNumber_[j] > pressNumber_[i]; });
        if (overtaken) {
            kept_ &= ~bit;
            watched_ &= ~bit;
            begun_ &= ~bit;
        }
    });
}

// Expire runs first, so no stale press is shown. Clearing begun_ for the looked bits marks held
// looked buttons as seen, so their release is no new press. Only the looked part of the word can
// overtake.
uint32_t ButtonLatch::Look(uint32_t looked, uint64_t now) {
    Expire(now);
    const uint32_t waiting = (kept_ | watched_) & looked;
    const uint32_t word = keys_ | Admitted(keys_, waiting & ~keys_, looked);
    kept_ &= ~(waiting & word);
    watched_ &= ~(waiting & word);
    begun_ &= ~looked;
    DropOvertaken(word & looked);
    return word;
}

uint32_t ButtonLatch::Watch(uint64_t now) {
    Expire(now);
    // Admitted presses move from kept_ to watched_, and held keys join watched_. FrameShown or
    // Rest clears them all, while a press that was not admitted stays in kept_.
    const uint32_t admitted = Admitted(keys_, (kept_ | watched_) & ~keys_, kEveryButton);
    watched_ |= admitted | keys_;
    kept_ &= ~admitted;
    begun_ = 0;  // every button held has been seen
    return keys_ | admitted;
}

// Apart from Expire dropping expired presses, this changes no state.
uint32_t ButtonLatch::Peek(uint32_t looked, uint64_t now) {
    Expire(now);
    return keys_ | Admitted(keys_, (kept_ | watched_) & looked & ~keys_, looked);
}

}  // namespace vgp2x
