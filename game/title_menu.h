// The screens around the play: the title sequence (splash, title, device detection, music) and
// the main menu with "New Game"/"Continue Game", "Instructions", "Quit" and "Level Select", the
// help screens, and the one wait for the player every screen uses.
#pragma once

#include "game/game_flow.h"

// Waits for a tap in touch mode, for a key in button mode, not at all otherwise.
void WaitForPlayer();

// The title sequence, then the menu. kPlayLevel when entry 1 is confirmed, kTitle after the code
// screen; "Quit" ends the program.
Flow RunTitleMenu();

// The three help screens, each waited on twice.
void ShowHelpScreens();
