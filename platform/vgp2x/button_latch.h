// The window's keys as the program reads them: every edge, in order. A button's state (down or
// up) stays as the program reads it until the program has read it, whatever the key does
// meanwhile; edges that came in the meantime wait in order, and each is shown once the one before
// it was read. So a tap shorter than the program's look at the keys is still read down, and a
// release followed by a new press before the program looked is read up, then down: two presses
// are never one.
//
// When a state counts as read: a program may look at the buttons only every few frames (a menu
// every tenth), while the frame step reads them every frame just before the frame is shown; so a
// read counts as the program's only when another button read follows it before the next frame. A
// state is read at the first frame shown after such a read, or, in a wait that shows no frames,
// at the first sleep after a program read that itself followed a sleep (a wait scans every key
// between two sleeps, so a change that came mid-scan is kept for a whole scan); a program that
// neither sleeps nor shows a frame has read it after kSpinReads reads. A key held across two
// reads still counts at both.
#pragma once

#include <cstdint>

namespace vgp2x {

class ButtonLatch {
public:
    static constexpr uint64_t kSpinReads = 4096;
    // Edges one button keeps waiting: eight taps. A tap past them, within one look of the
    // program, merges with the last one waiting.
    static constexpr uint8_t kMaxWaitingEdges = 16;

    // The keys now (GP2X button bits): each change is an edge.
    void Keys(uint32_t word);
    // What a read of the buttons finds.
    uint32_t Shown() const { return shown_; }
    // True while an edge waits to be shown: the program has something still to read.
    bool EdgesWaiting() const { return waiting_ != 0; }
    // These buttons show what the keys are now, their waiting edges dropped (the stick is one
    // lever: a new direction replaces a push of another that was not read yet).
    void Settle(uint32_t buttons);

    // What the engine did: read the buttons, showed a frame, slept.
    void Read();
    void Presented();
    void Slept();

private:
    static constexpr uint64_t kNotYet = UINT64_MAX;

    // Shows the opposite state of the button from now on, not yet read.
    void Flip(int bit);
    // Every unread state that `read` says the program has read counts as read; the next waiting
    // edge of its button is shown.
    template <typename ReadNow>
    void Advance(ReadNow read);

    uint32_t keys_ = 0;
    uint32_t shown_ = 0;
    uint32_t unread_ = 0;   // buttons whose shown state the program has not read yet
    uint32_t waiting_ = 0;  // buttons with edges waiting
    uint8_t edges_[32] = {};  // waiting edges per button
    uint64_t reads_ = 0;        // button reads so far
    uint64_t programRead_ = 0;  // the number of the latest read known to be the program's, 0: none
    bool readSinceFrame_ = false;
    uint64_t shownAt_[32] = {};  // reads_ when the state was shown: later reads saw it
    uint64_t sleptAt_[32] = {};  // reads_ at the first sleep after that, kNotYet before
};

}  // namespace vgp2x
