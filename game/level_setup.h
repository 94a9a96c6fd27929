// Level start and the eight level set-ups: the intro screen with its tip, target and level code,
// then the board of the level (avatar, home, finish, blocks and spots). Level 8 only announces
// itself and leads back to the title sequence.
#pragma once

#include "game/game_flow.h"

// Resets lives, score, blocks, doors and spots and runs the set-up of gLevel. kTitle after the
// level-8 screen (gLevel is then 1), else kContinue.
Flow StartLevel();

// The three-letter code shown on the intro of a level 2..8; nullptr for any other level.
const char* LevelCode(int level);
