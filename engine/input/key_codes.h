// The PC scan-code table of the key query: the GP2X has no keyboard, so each scan code the
// language asks for maps onto a button or a stick direction of the joystick record; and the
// characters those codes type.
#pragma once

#include "engine/input/input_device.h"

// Scan codes of the table.
enum ScanCode {
    kScanEsc = 1, kScanBackspace = 14, kScanTab = 15, kScanW = 17, kScanEnter = 28, kScanLeftCtrl = 29,
    kScanA = 30, kScanS = 31, kScanD = 32, kScanLeftShift = 42, kScanZ = 44, kScanX = 45,
    kScanRightShift = 54, kScanSpace = 57, kScanCapsLock = 58, kScanUp = 200, kScanPageUp = 201,
    kScanLeft = 203, kScanRight = 205, kScanDown = 208, kScanPageDown = 209,
};

// True when the control that scan code (code & 0xFF) stands for is held in state.
bool IsScanCodeHeld(const JoystickState& state, int code);

// The button bits whose state IsScanCodeHeld looks at for that code.
uint32_t ButtonsOfScanCode(int code);

// The character a scan code types: 8 backspace, 10 line end, 0 for none.
int ScanCodeToChar(int code);
