// The game's string objects that exist before the program starts: the entered level code and
// its three letters, the device name asked for by the title sequence, and the letters A to Z of
// the code screen. All empty until the game fills them.
#pragma once

#include "runtime/array/string_array.h"
#include "runtime/string/basic_string.h"

extern BasicString gEnteredCode;
extern BasicString gCodeLetter1;
extern BasicString gCodeLetter2;
extern BasicString gCodeLetter3;
extern BasicString gDeviceName;
extern StringArray gLetters;
