// Input commands on the virtual GP2X: the scan-code table, typed keys, joystick and pointer
// queries, and the quit combination inside the blocking waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/headless_device.h"
#include "shell/input_commands.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/input/input_device.h"
#include "engine/settings/engine_settings.h"
#include "support/runtime_error_probe.h"

namespace {

// gInput opened on the virtual device and a 2D device of the screen's size (not opened: the
// commands only read its size and window state).
class InputCommands : public testing::Test {
protected:
    void SetUp() override {
        device_ = &HeadlessDevice();
        // Buttons and stylus are released before Open, so each test starts with nothing held.
        // Open's output is captured and thrown away.
        device_->SetButtons(0);
        device_->SetStylus(false, 0, 0);
        testing::internal::CaptureStdout();
        input_.Open();
        testing::internal::GetCapturedStdout();
        gInput = &input_;
        screen_ = std::make_unique<OpenGLRainbows>();
        screen_->screenWidth = 320;
        screen_->screenHeight = 240;
        // The previous 2D device is saved here and put back in TearDown.
        previousScreen_ = gOpenGLRainbows;
        gOpenGLRainbows = screen_.get();
        // gQuitCombo is set to 1 in both SetUp and TearDown, so every test starts from the same
        // value whatever the last one left.
        gQuitCombo = 1;
    }
    void TearDown() override {
        gOpenGLRainbows = previousScreen_;
        // gInput is cleared before Close, so no command reaches the closed device through it.
        gInput = nullptr;
        input_.Close();
        device_->SetButtons(0);
        device_->SetStylus(false, 0, 0);
        gQuitCombo = 1;
    }
    void Hold(uint32_t word) { device_->SetButtons(word); }
    // The typed-key query forgets its last character once nothing is held.
    void ReleaseAll() {
        Hold(0);
        input_.ReadTypedKey();
    }

    vgp2x::Device* device_ = nullptr;
    InputDevice input_;
    std::unique_ptr<OpenGLRainbows> screen_;
    OpenGLRainbows* previousScreen_ = nullptr;
};

TEST_F(InputCommands, ScanCodesFollowTheTable) {
    // Each control answers to several codes: Start to 28 and 256 + 28 but not 156, and UpLeft to
    // both 200 and 203. Up with Right held is not 200. Either volume button alone is not code 1,
    // but both together are. All bits set match nothing, and 30.9 reads as 30.
    const struct {
        uint32_t word;
        double code;
        double held;
    } kCases[] = {
        {kGpioStart, 28, 1},
        {kGpioStart, 256 + 28, 1},
        {kGpioStart, 156, 0},
        {kGpioSelect, 15, 1},
        {kGpioY, 17, 1},
        {kGpioY, 58, 1},
        {kGpioX, 29, 1},
        {kGpioX, 31, 1},
        {kGpioA, 30, 1},
        {kGpioA, 44, 1},
        {kGpioB, 32, 1},
        {kGpioB, 45, 1},
        {kGpioL, 42, 1},
        {kGpioR, 54, 1},
        {kGpioStickPress, 57, 1},
        {kGpioUp, 200, 1},
        {kGpioUpLeft, 200, 1},
        {kGpioUpLeft, 203, 1},
        {kGpioDown, 208, 1},
        {kGpioLeft, 203, 1},
        {kGpioRight, 205, 1},
        {kGpioUp | kGpioRight, 200, 0},
        {kGpioVolumeUp, 201, 1},
        {kGpioVolumeDown, 209, 1},
        {kGpioVolumeUp, 1, 0},
        {kGpioVolumeDown, 1, 0},
        {kGpioVolumeUp | kGpioVolumeDown, 1, 1},
        {0, 28, 0},
        {0xFFFFFFFFu, 100, 0},
        {kGpioA, 30.9, 1},
    };
    for (const auto& c : kCases) {
        Hold(c.word);
        EXPECT_EQ(IsKeyDown(c.code), c.held) << "word 0x" << std::hex << c.word << std::dec << " code " << c.code;
    }
}

TEST_F(InputCommands, ControlsTypeTheirCharacters) {
    const struct {
        uint32_t word;
        int typed;
    } kCases[] = {
        {kGpioStart, 10},  {kGpioA, 44},       {kGpioB, 32},        {kGpioStickPress, 57},
        {kGpioUp, 200},    {kGpioVolumeUp, 201}, {kGpioLeft, 203},  {kGpioRight, 205},
        {kGpioDown, 208},  {kGpioVolumeDown, 209}, {kGpioSelect, 0}, {kGpioX, 0},
        {kGpioY, 0},       {kGpioL, 0},        {kGpioR, 0},         {kGpioVolumeUp | kGpioVolumeDown, 201},
        {kGpioA | kGpioStart, 10}, {kGpioA | kGpioL, 44}, {0, 0},
    };
    for (const auto& c : kCases) {
        // ReleaseAll makes every row a fresh press. The rows show the winner when two controls are
        // held: Start over A, A over L, and both volume buttons type 201 like volume up alone.
        // Select, X, Y, L and R type nothing.
        ReleaseAll();
        Hold(c.word);
        EXPECT_EQ(input_.ReadTypedKey(), c.typed) << "word 0x" << std::hex << c.word;
    }
}

TEST_F(InputCommands, AHeldKeyTypesOnce) {
    ReleaseAll();
    Hold(kGpioStart);
    EXPECT_EQ(input_.ReadTypedKey(), 10);
    // A key still held after being read types nothing more, for ReadTypedKey and AnyKeyTyped
    // alike.
    EXPECT_EQ(input_.ReadTypedKey(), 0);
    EXPECT_EQ(input_.AnyKeyTyped(), 0);
    Hold(kGpioStart | kGpioA);
    EXPECT_EQ(input_.ReadTypedKey(), 0) << "Start still comes first";
    Hold(kGpioA);
    EXPECT_EQ(input_.ReadTypedKey(), 44) << "a different character is a new key";
    Hold(0);
    EXPECT_EQ(input_.ReadTypedKey(), 0);
    // After the release, the same A counts as a new press.
    Hold(kGpioA);
    EXPECT_EQ(input_.AnyKeyTyped(), 1) << "pressed again after the release";
}

TEST_F(InputCommands, TypedKeyText) {
    ReleaseAll();
    Hold(kGpioA);
    // A's character 44 comes back as the text ","; a second read with A still held gives "".
    EXPECT_STREQ(ReadTypedKeyText().CStr(), ",");
    EXPECT_STREQ(ReadTypedKeyText().CStr(), "");
}

// A key query takes its own key's press alone: a tap of another key waits for that key's query.
TEST_F(InputCommands, AKeyQueryTakesOnlyItsOwnKeysPress) {
    ReleaseAll();
    Hold(kGpioDown);
    Hold(kGpioB);  // Down tapped, then B
    Hold(0);
    EXPECT_EQ(IsKeyDown(208), 1.0);
    EXPECT_EQ(IsKeyDown(208), 0.0) << "shown once";
    // Up (200) was never pressed, so it reads 0.
    EXPECT_EQ(IsKeyDown(200), 0.0);
    EXPECT_EQ(IsKeyDown(45), 1.0) << "B's press was left for its own query";
    EXPECT_EQ(IsKeyDown(45), 0.0);
}

TEST_F(InputCommands, JoystickQueries) {
    // A held control gives plus or minus 1/32767: right and down positive, left and up negative. R
    // and L drive rx and the volume buttons drive rz, while z, ry and the pov queries stay 0
    // whatever is held.
    const double unit = 1.0 / 32767.0;
    const struct {
        const char* what;
        uint32_t word;
        double (*query)(double);
        double expected;
    } kCases[] = {
        {"x right", kGpioRight, GetJoystickX, unit},  {"x left", kGpioLeft, GetJoystickX, -unit},
        {"y up", kGpioUp, GetJoystickY, -unit},       {"y down", kGpioDown, GetJoystickY, unit},
        {"rx R", kGpioR, GetJoystickRX, unit},         {"rx L", kGpioL, GetJoystickRX, -unit},
        {"rz volume down", kGpioVolumeDown, GetJoystickRZ, unit},
        {"rz volume up", kGpioVolumeUp, GetJoystickRZ, -unit},
        {"z", 0xFFFFFu, GetJoystickZ, 0},              {"ry", 0xFFFFFu, GetJoystickRY, 0},
        {"pov x", 0xFFFFFu, GetJoystickPovX, 0},       {"pov y", 0xFFFFFu, GetJoystickPovY, 0},
    };
    for (const auto& c : kCases) {
        Hold(c.word);
        EXPECT_DOUBLE_EQ(c.query(0), c.expected) << c.what;
    }
    ReleaseAll();  // the presses the queries above did not look at are taken
    Hold(kGpioA | kGpioVolumeUp);
    // With A and volume up held, buttons 0 and 8 read 1. Button 1 and the out-of-range numbers 32
    // and -1 read 0.
    EXPECT_EQ(GetJoystickButton(0, 0), 1.0);
    EXPECT_EQ(GetJoystickButton(0, 8), 1.0);
    EXPECT_EQ(GetJoystickButton(0, 1), 0.0);
    EXPECT_EQ(GetJoystickButton(0, 32), 0.0);
    EXPECT_EQ(GetJoystickButton(0, -1), 0.0);
    // There is one joystick, named GP2X; any other index gives an empty name.
    EXPECT_EQ(GetJoystickCount(), 1.0);
    EXPECT_STREQ(GetJoystickName(0).CStr(), "GP2X");
    EXPECT_STREQ(GetJoystickName(1).CStr(), "");
}

TEST_F(InputCommands, JoystickStateTruncatesTheStickAway) {
    const uint32_t kWords[] = {0, kGpioUp, kGpioDown, kGpioLeft, kGpioRight, kGpioUpRight, kGpioDownLeft};
    for (uint32_t word : kWords) {
        Hold(word | kGpioB);
        double x = 9, y = 9, b1 = 9, b2 = 9;
        // The stick's 1/32767 values truncate to 0 here whatever direction is held, and B shows up
        // only as the second button.
        ReadJoystickState(x, y, b1, b2);
        EXPECT_EQ(x, 0.0);
        EXPECT_EQ(y, 0.0);
        EXPECT_EQ(b1, 0.0);
        EXPECT_EQ(b2, 1.0);
    }
}

TEST_F(InputCommands, ReadPointerKeepsThePointerOnTheScreen) {
    const struct {
        double x, y;
        double readX, readY;
    } kCases[] = {{400, -5, 319, 0}, {-3, 240, 0, 239}, {320, 239, 319, 239}, {12.9, 7.5, 12, 7}};
    for (const auto& c : kCases) {
        SetPointerPosition(c.x, c.y);
        double x, y, b1, b2;
        ReadPointer(x, y, b1, b2);
        EXPECT_EQ(x, c.readX) << c.x;
        EXPECT_EQ(y, c.readY) << c.y;
        EXPECT_EQ(input_.pointerX, c.readX) << "the input object's position is kept within the screen";
        EXPECT_EQ(b1, 0.0);
    }
}

TEST_F(InputCommands, PointerValuesOfATouch) {
    // Skipped when Open found no touch device.
    if (input_.touchFd < 0) GTEST_SKIP() << "the virtual device was made without a touch screen";
    device_->SetStylus(true, 10, 20);
    // The pause gives the virtual device time to deliver the stylus event before it is read.
    SleepDeviceMs(40);
    double x, y, b1, b2;
    ReadPointer(x, y, b1, b2);
    device_->SetStylus(true, 25, 12);
    SleepDeviceMs(40);
    // After the stylus moves from (10,20) to (25,12), indices 0 and 1 give the move since the last
    // ReadPointer, 15 and -8. Index 3 reads 1 and the rest read 0.
    const double kExpected[] = {15, -8, 0, 1, 0, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GetPointerValue(i), kExpected[i]) << "index " << i;
    ReadPointer(x, y, b1, b2);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 12);
    EXPECT_EQ(b1, 1.0);
    EXPECT_EQ(b2, 0.0);
}

TEST_F(InputCommands, SetPointerHiddenStoresTheFlag) {
    // Any nonzero value is stored as 1.
    SetPointerHidden(2);
    EXPECT_EQ(input_.pointerHidden, 1);
    SetPointerHidden(0);
    EXPECT_EQ(input_.pointerHidden, 0);
}

TEST_F(InputCommands, WaitForKeyEndsTheProgramOnTheQuitCombination) {
    Hold(kGpioVolumeUp | kGpioVolumeDown);
    input_.AnyKeyTyped();  // the combination's character is already reported
    // With no error recorded, the wait ends the program with runtime error number 0.
    EXPECT_RUNTIME_ERROR(WaitForKey(), 0);
}

// Unlike the frame step's quit, a wait's quit keeps an error the program went on after.
TEST_F(InputCommands, QuitCombinationInAWaitKeepsTheRecordedError) {
    Hold(kGpioVolumeUp | kGpioVolumeDown);
    input_.AnyKeyTyped();
    // The recorded kErrorFileAccess becomes the end's number instead of 0.
    EXPECT_RUNTIME_ERROR({
        SetRuntimeError(kErrorFileAccess);  // a line file that could not be read
        WaitForKey();
    }, kErrorFileAccess);
}

TEST_F(InputCommands, WaitForKeyReturnsOnAFreshPress) {
    ReleaseAll();
    Hold(kGpioStart);
    // The wait returns on Start's fresh press and takes it: the next ReadTypedKey gives 0 though
    // Start is still held.
    WaitForKey();
    EXPECT_EQ(input_.ReadTypedKey(), 0) << "the key was taken by the wait";
}

}  // namespace
