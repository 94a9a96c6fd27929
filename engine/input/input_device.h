// The engine's input object: the GP2X button word from /dev/GPIO turned into a joystick record,
// and the F200 touch screen (/dev/touchscreen/wm97xx, calibrated by /etc/pointercal) turned into
// a pointer position. Polled, never event-driven. Leans on the virtual GP2X's OS-call facade for
// every device read, and fills the platform query's touch-screen link.
#pragma once

#include <cstdint>

#include "platform/vgp2x/hardware.h"

// The layout of a desktop joystick state; the device writes x, y, rx, rz and buttons 0..10.
struct JoystickState {
    int32_t x, y, z, rx, ry, rz;
    int32_t slider[2];
    uint32_t pov[4];
    uint8_t buttons[32];
};

// One pointer reading: three buttons and the movement since the last valid touch.
struct PointerState {
    int16_t button1, button2, button3;
    int16_t dx, dy, dz;
};

// The touch calibration in the order of /etc/pointercal (tslib) and its defaults, the GP2X's.
using TouchCalibration = vgp2x::TouchCalibration;
using vgp2x::kDefaultTouchCalibration;
extern TouchCalibration gTouchCalibration;

// Reads up to seven base-10 integers from a pointercal text split at blanks (' ' only; each token
// is read as far as it forms a number, one made only of line ends or tabs as 0) into calibration;
// values after the last number are kept.
void ParsePointercalText(const char* text, TouchCalibration* calibration);

// One raw touch sample through the calibration: the screen position before averaging.
int32_t CalibratedTouchX(const TouchCalibration& calibration, uint16_t rawX);
int32_t CalibratedTouchY(const TouchCalibration& calibration, uint16_t rawY);

// GPIO button bits: the GP2X's button word.
enum GpioButton : uint32_t {
    kGpioUp = vgp2x::kButtonUp, kGpioUpLeft = vgp2x::kButtonUpLeft, kGpioLeft = vgp2x::kButtonLeft,
    kGpioDownLeft = vgp2x::kButtonDownLeft, kGpioDown = vgp2x::kButtonDown,
    kGpioDownRight = vgp2x::kButtonDownRight, kGpioRight = vgp2x::kButtonRight,
    kGpioUpRight = vgp2x::kButtonUpRight, kGpioStart = vgp2x::kButtonStart, kGpioSelect = vgp2x::kButtonSelect,
    kGpioL = vgp2x::kButtonL, kGpioR = vgp2x::kButtonR, kGpioA = vgp2x::kButtonA, kGpioB = vgp2x::kButtonB,
    kGpioX = vgp2x::kButtonX, kGpioY = vgp2x::kButtonY, kGpioVolumeUp = vgp2x::kButtonVolUp,
    kGpioVolumeDown = vgp2x::kButtonVolDown, kGpioStickPress = vgp2x::kButtonStickPress,
};

// Joystick-record button numbers of the controls (ReadJoystick's order).
enum JoystickButton {
    kJoyA = 0, kJoyB = 1, kJoyX = 2, kJoyY = 3, kJoyStickPress = 4, kJoyStart = 5, kJoySelect = 6,
    kJoyVolumeDown = 7, kJoyVolumeUp = 8, kJoyL = 9, kJoyR = 10,
};

// Fills the stick, shoulder, volume and button fields of state from a button word.
void JoystickOfWord(uint32_t word, JoystickState* state);

// The GPIO button bits a question about the joystick record looks at: each bit that changes its
// answer, from no button held or from every one held. The device is told them with a read, so a
// read for one control takes no other control's press.
constexpr uint32_t kEveryGpioButton = (kGpioStickPress << 1) - 1;
template <typename Question>
uint32_t ButtonsAskedBy(Question question) {
    JoystickState none{}, every{};
    JoystickOfWord(0, &none);
    JoystickOfWord(kEveryGpioButton, &every);
    const auto fromNone = question(none), fromEvery = question(every);
    uint32_t asked = 0;
    for (int bit = 0; kEveryGpioButton >> bit != 0; ++bit) {
        JoystickState one{}, allBut{};
        JoystickOfWord(1u << bit, &one);
        JoystickOfWord(kEveryGpioButton & ~(1u << bit), &allBut);
        if (question(one) != fromNone || question(allBut) != fromEvery) asked |= 1u << bit;
    }
    return asked;
}

class InputDevice {
public:
    InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // Opens /dev/GPIO and the touch screen and reads /etc/pointercal; once, at start-up.
    void Open();
    // Closes both devices; the pointer counts as hidden afterwards.
    void Close();

    // Reads the 4-byte button word into buttons, for a look at the given button bits (the
    // device shows and takes a press of them that no read saw; see vgp2x::LookAtButtons).
    void PollButtons(uint32_t looked = kEveryGpioButton);
    // Reads the word to see whether anything changed (a wait's poll): takes no press.
    void WatchButtons();
    // Reads the word for a check of the given bits that acts on no single press (the quit
    // check): takes, sees and drops no press.
    void PeekButtons(uint32_t looked);
    // Fills the stick, shoulder, volume and button fields of state from the stored word; 1.
    int ReadJoystick(int joystick, JoystickState* state) const;
    // Fills state from the touch screen, at most once every 32 ms; 1 when the state is valid.
    int ReadTouch(PointerState* state);
    // 1 when a fresh touch reading has a button down.
    int IsPointerPressed();

    int CountJoysticks() const { return joystickCount; }
    // "GP2X" for 0 <= index < joystickCount, else "" (buffer holds at least 5 bytes).
    void NameOfJoystick(char* buffer, int index) const;
    // No force feedback on this platform.
    void SetJoystickOutput(int joystick, int count, float a, float b, float c) const;
    void SetJoystickOutput(int joystick, int value) const;

    // The typed-key query (input commands): the character of the first held scan code, once per press.
    int ReadTypedKey();
    int AnyKeyTyped();

    int32_t pointerX = 100, pointerY = 100;  // last valid touch, screen pixels
    uint32_t buttons = 0;                    // button word of the last read
    int32_t gpioFd = -1;
    int32_t touchFd = -1;
    uint8_t pointerHidden = 0;               // nothing on this platform reads it
    int32_t reserved = 0;
    int32_t joystickCount = 0;
    uint8_t touchRefresh = 1;                // set by the frame step and the waits; no result depends on it
    int16_t lastTouchX = 0, lastTouchY = 0, lastTouchButton = 0;

private:
    void ReadButtonWord();

    uint32_t nextTouchPoll_ = 0;       // SDL-clock milliseconds of the next touch-device read
    PointerState cachedTouch_ = {};    // what reads between polls return
    uint8_t lastTypedChar_ = 0;        // the typed-key query's previous result
    bool gpioErrorShown_ = false;      // "GPIO READ ERROR" is printed once per run of failed reads
};

// The one input object, created by the engine start-up and deleted by its shutdown.
extern InputDevice* gInput;
