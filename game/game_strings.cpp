// The game's static strings (see game_strings.h), destroyed at process exit in reverse order.
#include "game/game_strings.h"

BasicString gEnteredCode;
BasicString gCodeLetter1;
BasicString gCodeLetter2;
BasicString gCodeLetter3;
BasicString gDeviceName;
StringArray gLetters;
