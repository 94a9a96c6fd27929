// The game's main routine and the loop over its screens: GameMain loads the font and sprites and
// hands over to the title sequence; from then on each screen that ends names the next one
// (title and menu, or the current level), and the loop runs it.
#pragma once

#include "game/game_flow.h"

// Never returns in practice (Quit ends the program); 0 if the screens ever ran out.
double GameMain();

// The font (file slot 99, made current) and the sixteen sprites of the play, in their order.
void LoadGameResources();

// Starts the current level and plays it: the board is drawn and one input step handled in turn
// while the level is in play. The flow that ends it (kContinue when the play simply stopped).
Flow PlayLevel();

// Runs screens from first on until one hands back kContinue.
void RunGameScreens(Flow first);
