// The game's main routine until the game itself lands: shows one frame after the start-up's
// "Loading..." frame and ends normally.
#include "engine/shell/engine_lifecycle.h"
#include "game/program_entry.h"

double GameMain() {
    FinishFrame();
    return 0.0;
}
