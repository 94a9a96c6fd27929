// The level-code screen ("Level Select"): three capital letters chosen with the stick and
// confirmed with B; a stored code sets the level. Always followed by a new title sequence.
#pragma once

#include "game/game_flow.h"

// Returns kTitle.
Flow EnterLevelCode();
