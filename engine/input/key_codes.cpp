// The scan-code table and the typed-key query of the input object.
#include "engine/input/key_codes.h"

// Several codes share one control (W and Caps Lock read Y, Left Ctrl and S read X, A and Z read A,
// D and X read B), and Esc needs both volume buttons at once; the stick codes read the signs of x
// and y. Only the low byte of code counts, so 257 answers as 1.
bool IsScanCodeHeld(const JoystickState& s, int code) {
    const uint8_t* b = s.buttons;
    switch (code & 0xFF) {
    case kScanEsc: return b[kJoyVolumeDown] && b[kJoyVolumeUp];
    case kScanTab: return b[kJoySelect] != 0;
    case kScanW: return b[kJoyY] != 0;
    case kScanEnter: return b[kJoyStart] != 0;
    case kScanLeftCtrl: return b[kJoyX] != 0;
    case kScanA: return b[kJoyA] != 0;
    case kScanS: return b[kJoyX] != 0;
    case kScanD: return b[kJoyB] != 0;
    case kScanLeftShift: return b[kJoyL] != 0;
    case kScanZ: return b[kJoyA] != 0;
    case kScanX: return b[kJoyB] != 0;
    case kScanRightShift: return b[kJoyR] != 0;
    case kScanSpace: return b[kJoyStickPress] != 0;
    case kScanCapsLock: return b[kJoyY] != 0;
    case kScanUp: return s.y < 0;
    case kScanPageUp: return b[kJoyVolumeUp] != 0;
    case kScanLeft: return s.x < 0;
    case kScanRight: return s.x > 0;
    case kScanDown: return s.y > 0;
    case kScanPageDown: return b[kJoyVolumeDown] != 0;
    default: return false;
    }
}

uint32_t ButtonsOfScanCode(int code) {
    // Made once: a wait's poll asks for every code many times a frame.
    static const auto table = [] {
        struct Table {
            uint32_t buttons[256];
        } t{};
        for (int c = 0; c < 256; ++c) {
            // For Esc, any bit whose removal from a full word releases either volume button lands
            // in the entry, since the answer then turns false; a code the switch does not name
            // gets 0.
            t.buttons[c] = ButtonsAskedBy([c](const JoystickState& s) { return IsScanCodeHeld(s, c); });
        }
        return t;
    }();
    return table.buttons[code & 0xFF];
}

// Backspace and both Enter codes become 8 and 10, the listed modifier codes 0, and any other code
// is its own character unless below 32: 57 gives 57, 30 gives 0.
int ScanCodeToChar(int code) {
    int c = code;
    switch (code) {
    case 14: c = 8; break;
    case 28: case 156: c = 10; break;
    case 29: case 42: case 54: case 56: case 58: case 69: case 221: c = 0; break;
    default: break;
    }
    if (c < 32 && c != 8 && c != 10) c = 0;
    return c;
}

int InputDevice::ReadTypedKey() {
    PollButtons();
    JoystickState state{};
    ReadJoystick(0, &state);
    int candidate = 0;
    // The lowest held code with a character wins; 255 is never tried.
    for (int code = 0; code < 255; ++code) {
        if (IsScanCodeHeld(state, code) && ScanCodeToChar(code) != 0) {
            candidate = ScanCodeToChar(code);
            break;
        }
    }
    if (candidate >= 'a' && candidate <= 'z' && (state.buttons[kJoyL] || state.buttons[kJoyR])) {
        candidate = candidate - 'a' + 'A';
    }
    // Typed once per press: a held key repeats its character, which is reported as nothing.
    if (candidate == lastTypedChar_) return 0;
    // A 0 is stored too, so releasing every key lets the same key type again.
    lastTypedChar_ = static_cast<uint8_t>(candidate);
    return candidate;
}

int InputDevice::AnyKeyTyped() { return ReadTypedKey() != 0 ? 1 : 0; }
