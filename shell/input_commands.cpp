// Input commands over gInput and the scan-code table; the waits sleep through the virtual
// GP2X's clock and end the program on the quit combination; the line editor draws through the
// 2D device and the frame step.
#include "shell/input_commands.h"

#include <cstring>
#include <ctime>

#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "engine/input/key_codes.h"
#include "engine/settings/engine_settings.h"
#include "shell/engine_lifecycle.h"
#include "platform/host/integer_convert.h"
#include "platform/vgp2x/os_calls.h"
#include "runtime/lib/runtime_error.h"

namespace {

constexpr int kActivityRounds = 15;
constexpr long kPollSleepNs = 5000;
constexpr int kLineEditorScreen = 3;
constexpr int kBlinkFrames = 20;

// A joystick record read from the device now, for a look at the buttons `looked`. Fields the
// device does not fill read as centred: axes 0, buttons 11..31 released, the POV words
// 0xFFFFFFFF (no direction).
JoystickState FreshJoystick(double joystick, uint32_t looked) {
    JoystickState state{};
    for (uint32_t& pov : state.pov) pov = 0xFFFFFFFFu;
    gInput->PollButtons(looked);
    gInput->ReadJoystick(ToInt32(joystick), &state);
    return state;
}

// The same for a look at what `question` asks of the record (each question's buttons found once).
template <typename Question>
JoystickState FreshJoystickFor(double joystick, Question question) {
    static const uint32_t looked = ButtonsAskedBy(question);
    return FreshJoystick(joystick, looked);
}

// The record of the button word read last, without reading the device.
JoystickState StoredJoystick() {
    JoystickState state{};
    for (uint32_t& pov : state.pov) pov = 0xFFFFFFFFu;
    gInput->ReadJoystick(0, &state);
    return state;
}

double AxisValue(int32_t axis) {
    const double v = axis / 32767.0;
    return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
}

// The device is told the engine waits for input: it may rest until the input changes.
void SleepBetweenPolls() {
    const struct timespec pause = {0, kPollSleepNs};
    vgp2x::AwaitInput(&pause);
}

// A wait's look at a key for a change: it takes no press, which the wait's own read then takes.
bool KeyWatched(int code) {
    gInput->WatchButtons();
    return IsScanCodeHeld(StoredJoystick(), code);
}

void EndWhenWindowGone() {
    if (!gOpenGLRainbows->CheckWindow()) EndProgram(0);
}

// Reads the buttons and ends the program when the quit combination is held and enabled. The error
// the program recorded stays recorded (the frame step's quit records none).
void EndOnQuitCombo() {
    PollQuitCombo();
    gInput->touchRefresh = 1;
    if (QuitComboHeld()) EndProgram(0);
}

struct PointerReading {
    double x, y, button1, button2;
    bool operator!=(const PointerReading& o) const {
        return x != o.x || y != o.y || button1 != o.button1 || button2 != o.button2;
    }
};

PointerReading ReadPointerNow() {
    PointerReading r;
    ReadPointer(r.x, r.y, r.button1, r.button2);
    return r;
}

// What of a joystick record counts as input to a wait: the buttons held, each axis beyond a
// tenth of its range, the POV word in one of its four directions.
struct JoystickActivity {
    uint8_t buttons[32];
    int8_t x, y, z;
    uint32_t pov;
    bool operator!=(const JoystickActivity& o) const {
        return std::memcmp(buttons, o.buttons, sizeof buttons) != 0 || x != o.x || y != o.y || z != o.z || pov != o.pov;
    }
};

int8_t AxisActivity(int32_t axis) {
    const double v = AxisValue(axis);
    return v > 0.1 ? 1 : (v < -0.1 ? -1 : 0);
}

JoystickActivity Activity(const JoystickState& state) {
    JoystickActivity a{};
    for (size_t b = 0; b < sizeof a.buttons; ++b) a.buttons[b] = state.buttons[b] != 0;
    a.x = AxisActivity(state.x);
    a.y = AxisActivity(state.y);
    a.z = AxisActivity(state.z);
    const uint32_t pov = state.pov[0];
    a.pov = (pov == 9000 || pov == 27000 || pov == 0 || pov == 18000) ? pov : 0xFFFFFFFFu;
    return a;
}

// Draws text with the current font at integer coordinates, as the text command does.
void DrawLineEditorText(const BasicString& text, double x, double y) {
    gOpenGLRainbows->DrawFontText(gCurrentFont, text.CStr(), static_cast<float>(ToInt32(x)),
                                  static_cast<float>(ToInt32(y)));
}

}  // namespace

double IsKeyDown(double code) {
    // A key code is unsigned: a negative one is 0, which stands for no key.
    const int scanCode = static_cast<int>(ToUInt32(code) & 0xFFu);
    const JoystickState state = FreshJoystick(0, ButtonsOfScanCode(scanCode));
    return IsScanCodeHeld(state, scanCode) ? 1.0 : 0.0;
}

BasicString ReadTypedKeyText() {
    const int c = gInput->ReadTypedKey();
    if (c == 0) return BasicString();
    const char text[2] = {static_cast<char>(c), '\0'};
    return BasicString(text);
}

double GetJoystickX(double j) { return AxisValue(FreshJoystickFor(j, [](const JoystickState& s) { return s.x; }).x); }
double GetJoystickY(double j) { return AxisValue(FreshJoystickFor(j, [](const JoystickState& s) { return s.y; }).y); }
double GetJoystickZ(double j) { return AxisValue(FreshJoystickFor(j, [](const JoystickState& s) { return s.z; }).z); }
double GetJoystickRX(double j) { return AxisValue(FreshJoystickFor(j, [](const JoystickState& s) { return s.rx; }).rx); }
double GetJoystickRY(double j) { return AxisValue(FreshJoystickFor(j, [](const JoystickState& s) { return s.ry; }).ry); }
double GetJoystickRZ(double j) { return AxisValue(FreshJoystickFor(j, [](const JoystickState& s) { return s.rz; }).rz); }

double GetJoystickButton(double joystick, double button) {
    const int32_t b = ToInt32(button);
    if (b < 0 || b >= 32) return 0.0;
    return FreshJoystick(joystick, ButtonsAskedBy([b](const JoystickState& s) { return s.buttons[b]; })).buttons[b];
}

double GetJoystickPovX(double joystick) {
    const uint32_t pov = FreshJoystickFor(joystick, [](const JoystickState& s) { return s.pov[0]; }).pov[0];
    return pov == 9000 ? 1.0 : (pov == 27000 ? -1.0 : 0.0);
}

double GetJoystickPovY(double joystick) {
    const uint32_t pov = FreshJoystickFor(joystick, [](const JoystickState& s) { return s.pov[0]; }).pov[0];
    return pov == 0 ? -1.0 : (pov == 18000 ? 1.0 : 0.0);
}

void ReadJoystickState(double& x, double& y, double& button1, double& button2) {
    const JoystickState state = FreshJoystickFor(0, [](const JoystickState& s) {
        return s.x != 0 || s.y != 0 || s.buttons[0] != 0 || s.buttons[1] != 0;
    });
    x = ToInt32(state.x / 30000.0);
    y = ToInt32(state.y / 30000.0);
    button1 = state.buttons[0];
    button2 = state.buttons[1];
}

double GetJoystickCount() { return gInput->CountJoysticks(); }

BasicString GetJoystickName(double joystick) {
    char name[8];
    gInput->NameOfJoystick(name, ToInt32(joystick));
    return BasicString(name);
}

void JoystickOutput(double joystick, double a, double b, double c) {
    gInput->SetJoystickOutput(ToInt32(joystick), 1, ToFloat(a), ToFloat(b), ToFloat(c));
}

void ReadPointer(double& x, double& y, double& button1, double& button2) {
    PointerState state{};
    gInput->ReadTouch(&state);
    const int32_t width = gOpenGLRainbows->screenWidth;
    const int32_t height = gOpenGLRainbows->screenHeight;
    if (gInput->pointerX >= width) gInput->pointerX = width - 1;
    if (gInput->pointerX < 0) gInput->pointerX = 0;
    if (gInput->pointerY >= height) gInput->pointerY = height - 1;
    if (gInput->pointerY < 0) gInput->pointerY = 0;
    x = gInput->pointerX;
    y = gInput->pointerY;
    button1 = state.button1 ? 1.0 : 0.0;
    button2 = state.button2 ? 1.0 : 0.0;
}

double GetPointerValue(double index) {
    PointerState state{};
    if (!gInput->ReadTouch(&state)) return 0.0;
    switch (ToInt32(index)) {
    case 0: return state.dx;
    case 1: return state.dy;
    case 2: return state.dz;
    case 3: return state.button1 ? 1.0 : 0.0;
    case 4: return state.button2 ? 1.0 : 0.0;
    case 5: return state.button3 ? 1.0 : 0.0;
    default: return 0.0;
    }
}

void SetPointerHidden(double flag) { gInput->pointerHidden = flag != 0 ? 1 : 0; }

void SetPointerPosition(double x, double y) {
    gInput->pointerX = ToInt32(x);
    gInput->pointerY = ToInt32(y);
}

void PollInputActivity() {
    const PointerReading start = ReadPointerNow();
    // What the last read found: a key held since then (typed already, or one that types nothing)
    // does not end the step, so a wait with a key held still sleeps between polls; a change does,
    // a release as well as a press, so the typed-key query sees the key come up between presses.
    const JoystickState before = StoredJoystick();
    for (int round = 0; round < kActivityRounds; ++round) {
        EndWhenWindowGone();
        EndOnQuitCombo();
        for (int code = 0; code < 255; ++code) {
            if (KeyWatched(code) != IsScanCodeHeld(before, code)) return;
        }
        if (ReadPointerNow() != start) return;
        // Buttons, axes and the POV word of the record the key scan read last.
        for (int joystick = gInput->CountJoysticks() - 1; joystick >= 0; --joystick) {
            if (Activity(StoredJoystick()) != Activity(before)) return;
        }
        SleepBetweenPolls();
    }
}

void WaitForKey() {
    // A key tapped before the wait's screen was shown, on the screen before, does not end it.
    vgp2x::BeginInputWait();
    if (!gInput->AnyKeyTyped()) {
        do {
            EndWhenWindowGone();
            PollInputActivity();
        } while (!gInput->AnyKeyTyped());
    }
    while (gInput->AnyKeyTyped()) {
    }
}

void WaitForPointerPress() {
    vgp2x::BeginInputWait();
    // The release wait sleeps and watches the quit combination like the press wait.
    while (gInput->IsPointerPressed()) {
        EndWhenWindowGone();
        EndOnQuitCombo();
        SleepBetweenPolls();
    }
    while (!gInput->IsPointerPressed()) PollInputActivity();
}

void InputLine(BasicString& text, double x, double y) {
    gOpenGLRainbows->CopyScreenToVirtualScreen(kLineEditorScreen);
    gOpenGLRainbows->DrawVirtualScreen(kLineEditorScreen);
    gOpenGLRainbows->DrawFontText(gCurrentFont, text.CStr(), ToFloat(x), ToFloat(y));
    FinishFrame();
    int blink = 0;
    int idle = 0;
    for (;;) {
        const int c = gInput->ReadTypedKey();
        if (c == 0) {
            if (++idle > kBlinkFrames) {
                idle = 0;
                blink = 1 - blink;
            }
        } else if (c == 10) {
            break;
        } else if (c == 8) {
            if (text.Length() > 0) text.Truncate(static_cast<uint32_t>(text.Length() - 1));
        } else {
            const char typed[2] = {static_cast<char>(c), '\0'};
            text.Append(typed);
        }
        gOpenGLRainbows->DrawVirtualScreen(kLineEditorScreen);
        BasicString display(text);
        if (blink == 1) display.Append("_");
        DrawLineEditorText(display, x, y);
        FinishFrame();
    }
    gOpenGLRainbows->FreeVirtualScreen(kLineEditorScreen);
}

void InputNumber(double& out, double x, double y) {
    BasicString text;
    InputLine(text, x, y);
    out = text.ToNumber();
}

BasicString InputFileName() {
    BasicString text("File:");
    InputLine(text, 0, 100);
    return text;
}
