// The input step of the play: volume keys and, for each direction held (down, up, left, right,
// in that order), one step of the avatar with any block pushed, followed by fifteen frames of
// rules, wrap-around and drawing. Also the wrap-around with the teleport doors, and the touch
// direction read from the pointer.
#pragma once

#include "game/game_flow.h"

// One input step; kContinue unless a rule ended the level (kTitle or kPlayLevel).
Flow HandleMove();

// Wraps active blocks and the avatar around the board's edges, moves the avatar through a door,
// then runs the rules (their flow is the result).
Flow WrapAndTeleport();

// Reads the pointer and sets gTouchDirection (where it lies seen from the avatar) and gTouchMove.
void UpdateTouchDirection();
