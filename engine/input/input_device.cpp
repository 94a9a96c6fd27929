// The input object: button word, joystick record, touch reading with its 32 ms throttle and the
// pointercal calibration. Every device access goes through the virtual GP2X's OS-call facade.
#include "engine/input/input_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/host/integer_convert.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/device_links.h"

// The one input object; TouchDescriptorOfInput reads it, so it is null until set elsewhere and
// then stands for the touch descriptor's owner.
InputDevice* gInput = nullptr;
// Starts from the built-in calibration and is overwritten, token by token, only when Open can read
// the pointercal file.
TouchCalibration gTouchCalibration = kDefaultTouchCalibration;

namespace {

constexpr const char* kGpioPath = "/dev/GPIO";
constexpr const char* kTouchPath = "/dev/touchscreen/wm97xx";
constexpr const char* kPointercalPath = "/etc/pointercal";
// The read buffer in Open has one byte more, so the text always ends in a NUL even after a full
// 200-byte read.
constexpr int kPointercalMaxBytes = 200;
constexpr uint32_t kTouchPollMs = 32;
constexpr int kTouchEventBytes = 16;
// ReadTouch averages at most six pressed samples, taken from the first read plus at most eight
// more.
constexpr int kTouchMaxSamples = 6;
constexpr int kTouchMaxExtraReads = 8;

int TouchDescriptorOfInput() { return gInput ? gInput->touchFd : -1; }

// One WM97xx event: pressure, raw x, raw y (little-endian 16-bit words), then unused bytes.
struct TouchEvent {
    uint16_t pressure, rawX, rawY;
};

// Only bytes 0 to 5 are decoded; for example bytes 0x10, 0x02 give the word 0x0210 = 528.
bool ReadTouchEvent(int fd, TouchEvent* event) {
    uint8_t bytes[kTouchEventBytes] = {};
    // A short read would leave the sample half made; it counts as a failed read.
    if (vgp2x::Read(fd, bytes, sizeof bytes) != kTouchEventBytes) return false;
    event->pressure = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    event->rawX = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    event->rawY = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    return true;
}

int Bit(uint32_t word, int n) { return static_cast<int>((word >> n) & 1u); }

}  // namespace

// Tokens are split on spaces only and fill a[0], a[1] … in order; fewer than seven tokens leave
// the rest as they were, and a token strtol cannot read gives 0.
void ParsePointercalText(const char* text, TouchCalibration* calibration) {
    int index = 0;
    const char* p = text;
    while (index < 7) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        const char* end = std::strchr(p, ' ');
        if (end == nullptr) end = p + std::strlen(p);
        // The token alone: strtol would skip a token of line ends or tabs and read the next one's number.
        const std::string token(p, end);
        calibration->a[index++] = static_cast<int32_t>(std::strtol(token.c_str(), nullptr, 10));
        p = end;
    }
}

// With wrapping 32-bit arithmetic, a[0] = 20480 and a[2] = 0 turn rawX = 1024 into 20971520 >> 16
// = 320.
int32_t CalibratedTouchX(const TouchCalibration& c, uint16_t rawX) {
    return WrapAdd(WrapMul(c.a[0], rawX), c.a[2]) >> 16;
}

int32_t CalibratedTouchY(const TouchCalibration& c, uint16_t rawY) {
    return WrapAdd(WrapMul(c.a[4], rawY), c.a[5]) >> 16;
}

// The calibration is read only when the touch device opened and the pointercal file exists; the
// GPIO descriptor may stay -1, and each button read then fails.
void InputDevice::Open() {
    joystickCount = 1;
    gpioFd = vgp2x::Open(kGpioPath, O_RDWR | O_NONBLOCK);
    touchFd = vgp2x::Open(kTouchPath, O_RDONLY | O_NOCTTY);
    gDeviceLinks.touchDescriptor = TouchDescriptorOfInput;
    if (gpioFd < 0) std::puts("GPIO device not present");
    if (touchFd < 0) {
        std::puts("wm97xx device not present\n");
    } else {
        struct stat info;
        if (vgp2x::Stat(kPointercalPath, &info) == 0) {
            const int fd = vgp2x::Open(kPointercalPath, O_RDONLY);
            if (fd >= 0) {
                char text[kPointercalMaxBytes + 1] = {};
                const ssize_t got = vgp2x::Read(fd, text, kPointercalMaxBytes);
                if (got > 0) ParsePointercalText(text, &gTouchCalibration);
                vgp2x::Close(fd);
            }
        }
    }
    buttons = 0;
}

void InputDevice::Close() {
    pointerHidden = 1;
    if (gpioFd >= 0) vgp2x::Close(gpioFd);
    if (touchFd >= 0) vgp2x::Close(touchFd);
    // Set to -1 so that a second Close does not close them again and ReadTouch reports no device.
    gpioFd = -1;
    touchFd = -1;
}

void InputDevice::PollButtons(uint32_t looked) {
    vgp2x::LookAtButtons(looked);
    ReadButtonWord();
}

void InputDevice::WatchButtons() {
    vgp2x::WatchButtons();
    ReadButtonWord();
}

void InputDevice::PeekButtons(uint32_t looked) {
    vgp2x::PeekAtButtons(looked);
    ReadButtonWord();
}

void InputDevice::ReadButtonWord() {
    uint8_t word[4] = {};
    const ssize_t got = vgp2x::Read(gpioFd, word, sizeof word);
    // Cleared first, so a failed or short read reports no buttons held.
    buttons = 0;
    if (got == 4) {
        std::memcpy(&buttons, word, 4);
        gpioErrorShown_ = false;
        return;
    }
    // Printed once per run of failures: with no device every poll fails, many times a frame.
    if (!gpioErrorShown_) std::puts("GPIO READ ERROR");
    gpioErrorShown_ = true;
}

int InputDevice::ReadJoystick(int, JoystickState* state) const {
    JoystickOfWord(buttons, state);
    return 1;
}

void JoystickOfWord(uint32_t w, JoystickState* state) {
    // Bits 3, 5 and 7 count on both axes. With bits 0 and 1 held, x = -1 and y = -1; bit 0 then
    // sets x to 0, giving (0, -1).
    int x = (Bit(w, 7) | Bit(w, 6) | Bit(w, 5)) - (Bit(w, 2) | Bit(w, 1) | Bit(w, 3));
    int y = (Bit(w, 4) | Bit(w, 3) | Bit(w, 5)) - (Bit(w, 0) | Bit(w, 7) | Bit(w, 1));
    if (x != 0 && y != 0) {
        // A straight direction wins over a neighbouring diagonal.
        if (Bit(w, 0) || Bit(w, 4)) x = 0;
        if (Bit(w, 2) || Bit(w, 6)) y = 0;
    }
    state->x = x;
    state->y = y;
    state->rx = Bit(w, 11) - Bit(w, 10);
    state->rz = Bit(w, 17) - Bit(w, 16);
    // Bits 10, 11, 16 and 17 feed both the rx and rz axes and buttons 5 to 8.
    static const int kButtonBits[11] = {12, 13, 14, 15, 18, 8, 9, 17, 16, 10, 11};
    for (int i = 0; i < 11; ++i) state->buttons[i] = static_cast<uint8_t>(Bit(w, kButtonBits[i]));
}

int InputDevice::ReadTouch(PointerState* out) {
    PointerState state = cachedTouch_;
    const uint32_t now = vgp2x::GetTicks();
    // Within 32 ms of the last poll the cached state is returned unchanged.
    if (now < nextTouchPoll_) {
        *out = state;
        return 1;
    }
    nextTouchPoll_ = now + kTouchPollMs;
    state.button1 = state.button2 = state.button3 = 0;
    state.dz = 0;
    if (touchFd < 0) {
        *out = PointerState{};
        return 0;
    }
    TouchEvent event;
    // A failed read returns the state with buttons cleared but does not cache it.
    if (!ReadTouchEvent(touchFd, &event)) {
        *out = state;
        return 0;
    }
    if (event.pressure == 0) {
        cachedTouch_ = state;
        *out = state;
        return 1;
    }
    int32_t sumX = CalibratedTouchX(gTouchCalibration, event.rawX);
    int32_t sumY = CalibratedTouchY(gTouchCalibration, event.rawY);
    int32_t count = 1;
    for (int reads = 0; reads < kTouchMaxExtraReads && count < kTouchMaxSamples; ++reads) {
        // A failed or unpressed extra read is skipped but still counts toward the eight.
        if (!ReadTouchEvent(touchFd, &event) || event.pressure == 0) continue;
        sumX = WrapAdd(sumX, CalibratedTouchX(gTouchCalibration, event.rawX));
        sumY = WrapAdd(sumY, CalibratedTouchY(gTouchCalibration, event.rawY));
        ++count;
    }
    // Samples 100, 101 and 101 give 302 << 16 / 3 = 6597290, and >> 16 gives 100.
    const int32_t x = (WrapShl(sumX, 16) / count) >> 16;
    const int32_t y = (WrapShl(sumY, 16) / count) >> 16;
    // A press outside the frame is reported released, and pointer and deltas keep their old
    // values.
    if (x >= 0 && x < int32_t(vgp2x::kFrameWidth) && y >= 0 && y < int32_t(vgp2x::kFrameHeight)) {
        state.button1 = 1;
        pointerX = x;
        pointerY = y;
        state.dx = static_cast<int16_t>(x - lastTouchX);
        state.dy = static_cast<int16_t>(y - lastTouchY);
        lastTouchX = static_cast<int16_t>(x);
        lastTouchY = static_cast<int16_t>(y);
        lastTouchButton = state.dz;
    }
    cachedTouch_ = state;
    *out = state;
    return 1;
}

// Because of the 32 ms throttle this may report the cached state.
int InputDevice::IsPointerPressed() {
    touchRefresh = 1;
    PointerState state{};
    ReadTouch(&state);
    return (state.button1 || state.button2 || state.button3) ? 1 : 0;
}

void InputDevice::NameOfJoystick(char* buffer, int index) const {
    if (index >= 0 && index < joystickCount) {
        // The buffer must hold five bytes; only index 0 matches, since Open sets one joystick.
        std::memcpy(buffer, "GP2X", 5);
    } else {
        buffer[0] = '\0';
    }
}

void InputDevice::SetJoystickOutput(int, int, float, float, float) const {}

void InputDevice::SetJoystickOutput(int, int) const {}
