// Pieces of input scripts for the whole-program tests, timed to how the game reads its input:
// the menu looks at the keys after every tenth frame, a move is read after a board frame and
// takes fifteen more, and the blocking waits take a key (or a tap of the stylus) while nothing
// is presented. Each piece starts where the one before left the script: right after a frame
// was presented, or with the program blocked in a wait.
#pragma once

#include <string>
#include <utility>
#include <vector>

using Moves = std::vector<std::pair<std::string, int>>;  // stick direction, steps

namespace script {

// From the start to the menu's first frame, saving splash.png, title.png and device.png.
std::string TitleToMenu(bool touch);
// Ends n blocking waits for the player: keys (alternating START and A, so each is a new key
// even without a frame between), or taps of the stylus in a corner in no row or column of the avatar.
std::string PassWaits(int n, bool touch = false);
// In the menu, right after the first frame of a tick: presses key for the look at the keys at
// the tick's end. The next piece starts after the first frame of the next screen or tick.
std::string MenuKey(const std::string& key);
// Steps by the stick, starting right after a board frame; the last step is not waited for when
// it ends the level (the program then blocks in a wait).
std::string Steps(const Moves& moves, bool lastEndsTheLevel);
// Spells a code on the code screen, starting with its instructions shown.
std::string EnterCode(const std::string& code);
// Steps by the stylus: (x, y) of the tap, held for the given number of steps.
struct TouchSegment {
    int x, y, steps;
};
std::string TouchSteps(const std::vector<TouchSegment>& segments);
// Frames that pass also when the program blocks (each ends at a frame or after 0.1 s).
std::string Frames(int n);

}  // namespace script
