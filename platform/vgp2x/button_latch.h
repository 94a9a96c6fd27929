// Short key presses in a window: a button that went down stays down until the program has read
// it, however soon the key comes up again. A program may look at the buttons only every few
// frames (a menu every tenth), while the frame step reads them every frame just before the frame
// is shown; so a read counts as the program's only when another button read follows it before the
// next frame. A pressed button is let go at the first frame shown after such a read, or, in a
// wait that shows no frames, at the first sleep after a program read that itself followed a sleep
// (a wait scans every key between two sleeps, so a press that came mid-scan is kept for a whole
// scan); a program that neither sleeps nor shows a frame lets it go after kSpinReads reads.
// Presses only add to what the keys hold: a key held across two reads still counts at both.
#pragma once

#include <cstdint>

namespace vgp2x {

class ButtonLatch {
public:
    static constexpr uint64_t kSpinReads = 4096;

    // Buttons that went down (GP2X button bits).
    void Press(uint32_t buttons);
    // Lets go of these buttons whether read or not.
    void Drop(uint32_t buttons) { held_ &= ~buttons; }
    // The buttons still held down for presses the program has not read.
    uint32_t Held() const { return held_; }

    // What the engine did: read the buttons, showed a frame, slept.
    void Read();
    void Presented();
    void Slept();

private:
    static constexpr uint64_t kNotYet = UINT64_MAX;

    // Lets go of every held button whose press `seen` says the program has read.
    template <typename Seen>
    void LetGo(Seen seen);

    uint32_t held_ = 0;
    uint64_t reads_ = 0;        // button reads so far
    uint64_t programRead_ = 0;  // the number of the latest read known to be the program's, 0: none
    bool readSinceFrame_ = false;
    uint64_t pressedAt_[32] = {};  // reads_ when the button was pressed: later reads saw it
    uint64_t sleptAt_[32] = {};    // reads_ at the first sleep after the press, kNotYet before
};

}  // namespace vgp2x
