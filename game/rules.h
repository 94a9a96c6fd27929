// One pass of the game's rules, run twice in each frame of a step: stacked blocks restart the
// level, a block on the home square gives 3 lives, spots under the avatar add to the score and
// take lives, no lives left is a game over, and the finish with enough score completes the level.
#pragma once

#include "game/game_flow.h"

// kTitle after a game over (or a restart that led to the level-8 screen), kPlayLevel after a
// level completion (gLevel raised), else kContinue.
Flow ApplyRules();
