// Where the game goes when a routine ends. Game over, level completion, the code screen and the
// level-8 screen never return to what led to them; instead of calling the next screen from deep
// inside the move or menu in progress, a routine hands back the screen that follows and the
// screen loop of game_main.cpp runs it, so a long session keeps a bounded stack.
#pragma once

enum class Flow {
    kContinue,   // go on where the routine was called
    kTitle,      // abandon what is in progress; a new title sequence follows
    kPlayLevel,  // abandon what is in progress; the current level starts
};
