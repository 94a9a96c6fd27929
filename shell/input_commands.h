// The language's input commands: key queries by PC scan code, typed keys, joystick and pointer
// queries, the blocking waits and the line editor. All poll the input object (gInput) when
// asked; none keeps an event queue. Numbers in and out are doubles, integers truncated.
#pragma once

#include "runtime/string/basic_string.h"

double IsKeyDown(double code);
// The typed key as a one-character text, "" when none.
BasicString ReadTypedKeyText();

// Axis / 32767, clamped to -1..1.
double GetJoystickX(double joystick);
double GetJoystickY(double joystick);
double GetJoystickZ(double joystick);
double GetJoystickRX(double joystick);
double GetJoystickRY(double joystick);
double GetJoystickRZ(double joystick);
// 0.0 or 1.0; 0.0 for a button below 0 or at least 32.
double GetJoystickButton(double joystick, double button);
double GetJoystickPovX(double joystick);
double GetJoystickPovY(double joystick);
// x and y: axis / 30000 truncated; the first two buttons.
void ReadJoystickState(double& x, double& y, double& button1, double& button2);
double GetJoystickCount();
BasicString GetJoystickName(double joystick);
void JoystickOutput(double joystick, double a, double b, double c);

// The pointer kept inside the screen, and its first two buttons.
void ReadPointer(double& x, double& y, double& button1, double& button2);
// 0..2: dx, dy, dz; 3..5: the three buttons; 0.0 otherwise or without a valid reading.
double GetPointerValue(double index);
void SetPointerHidden(double flag);
void SetPointerPosition(double x, double y);

// One waiting step: ends on any key, pointer change or after 15 rounds of 5 us sleeps; ends
// the program on the quit combination.
void PollInputActivity();
// Blocking waits; they present no frames. A press let go before the last frame was shown (on
// the screen before) does not end them.
void WaitForKey();
void WaitForPointerPress();

// Edits text in place at (x, y) until Enter (Start); backspace removes a character.
void InputLine(BasicString& text, double x, double y);
void InputNumber(double& out, double x, double y);
// "File:" followed by what was typed.
BasicString InputFileName();
