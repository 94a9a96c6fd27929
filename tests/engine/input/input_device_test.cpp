// The input object on the virtual GP2X: joystick mapping of button words, the touch reading with
// its calibration, averaging and 32 ms throttle, the pointercal text, and the device messages.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/input/input_device.h"
#include "headless_device.h"
#include "platform/vgp2x/touch_calibration.h"
#include "runtime/lib/device_links.h"

namespace {

// One row of the mapping table: a button word, the name gtest shows for it, and the x, y, rx and
// rz that ReadJoystick must give for that word.
struct JoystickCase {
    const char* name;
    uint32_t word;
    int x, y, rx, rz;
};

// Makes gtest print a failing row by its name instead of by its bytes.
void PrintTo(const JoystickCase& c, std::ostream* os) { *os << c.name; }

class JoystickMapping : public testing::TestWithParam<JoystickCase> {};

// The input object is never opened; writing buttons directly is enough for ReadJoystick, which
// returns 1 for joystick 0. In the table, a diagonal bit with its own cardinal bit reads as the
// cardinal alone, and up with right reads as centre, as does left with right. R gives rx +1 and L
// gives rx -1; volume down gives rz +1 and volume up gives rz -1; both volume keys give 0.
TEST_P(JoystickMapping, StickShouldersAndVolumeGiveTheAxes) {
    const JoystickCase& c = GetParam();
    InputDevice input;
    input.buttons = c.word;
    JoystickState state{};
    EXPECT_EQ(input.ReadJoystick(0, &state), 1);
    EXPECT_EQ(state.x, c.x);
    EXPECT_EQ(state.y, c.y);
    EXPECT_EQ(state.rx, c.rx);
    EXPECT_EQ(state.rz, c.rz);
}

// The lambda turns each row's name into the test's name, so every name must be a valid, unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Words, JoystickMapping,
    testing::Values(JoystickCase{"none", 0, 0, 0, 0, 0},
                    JoystickCase{"up", kGpioUp, 0, -1, 0, 0},
                    JoystickCase{"down", kGpioDown, 0, 1, 0, 0},
                    JoystickCase{"left", kGpioLeft, -1, 0, 0, 0},
                    JoystickCase{"right", kGpioRight, 1, 0, 0, 0},
                    JoystickCase{"upright", kGpioUpRight, 1, -1, 0, 0},
                    JoystickCase{"downleft", kGpioDownLeft, -1, 1, 0, 0},
                    JoystickCase{"up_with_upright", kGpioUp | kGpioUpRight, 0, -1, 0, 0},
                    JoystickCase{"right_with_downright", kGpioRight | kGpioDownRight, 1, 0, 0, 0},
                    JoystickCase{"up_and_right", kGpioUp | kGpioRight, 0, 0, 0, 0},
                    JoystickCase{"left_and_right", kGpioLeft | kGpioRight, 0, 0, 0, 0},
                    JoystickCase{"shoulder_r", kGpioR, 0, 0, 1, 0},
                    JoystickCase{"shoulder_l", kGpioL, 0, 0, -1, 0},
                    JoystickCase{"volume_down", kGpioVolumeDown, 0, 0, 0, 1},
                    JoystickCase{"volume_up", kGpioVolumeUp, 0, 0, 0, -1},
                    JoystickCase{"both_volume", kGpioVolumeUp | kGpioVolumeDown, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<JoystickCase>& row) { return std::string(row.param.name); });

// Each of the eleven bits must set exactly its own slot among buttons 0 to 10 and clear the rest.
// Fields beyond those must keep the fill.
TEST(JoystickButtons, FollowTheButtonOrderAndLeaveOtherFieldsAlone) {
    const struct {
        uint32_t bit;
        int button;
    } kOrder[] = {{kGpioA, 0}, {kGpioB, 1}, {kGpioX, 2}, {kGpioY, 3}, {kGpioStickPress, 4}, {kGpioStart, 5},
                  {kGpioSelect, 6}, {kGpioVolumeDown, 7}, {kGpioVolumeUp, 8}, {kGpioL, 9}, {kGpioR, 10}};
    for (const auto& entry : kOrder) {
        InputDevice input;
        input.buttons = entry.bit;
        JoystickState state;
        // Filling every byte with 0xAB marks the whole struct; any field that still holds the
        // pattern afterwards was not written.
        std::memset(&state, 0xAB, sizeof state);
        input.ReadJoystick(0, &state);
        for (int b = 0; b < 11; ++b) EXPECT_EQ(state.buttons[b], b == entry.button ? 1 : 0) << entry.button;
        EXPECT_EQ(state.buttons[11], 0xAB);
        EXPECT_EQ(state.z, static_cast<int32_t>(0xABABABAB));
        EXPECT_EQ(state.pov[0], 0xABABABABu);
    }
}

// The buffer starts as "x", so a call that left it untouched would fail the empty-string check.
// Only index 0 is named, and only once joystickCount is set.
TEST(JoystickNames, OnlyJoystickZeroIsTheGp2x) {
    InputDevice input;
    char name[8] = "x";
    input.NameOfJoystick(name, 0);
    EXPECT_STREQ(name, "") << "no joystick before the device opens";
    input.joystickCount = 1;
    input.NameOfJoystick(name, 0);
    EXPECT_STREQ(name, "GP2X");
    input.NameOfJoystick(name, 1);
    EXPECT_STREQ(name, "");
    input.NameOfJoystick(name, -1);
    EXPECT_STREQ(name, "");
}

// The 65535 rows show that results are not clamped to the 320 by 240 screen. Raw values far off
// the panel map to pixels far outside it.
TEST(TouchCalibrationMaths, DefaultsMapRawSamplesToScreenPixels) {
    const struct {
        uint16_t rawX, rawY;
        int32_t x, y;
    } kCases[] = {// 242 lands 271 below zero: the arithmetic shift rounds down to -1.
                  {3000, 2000, 261, 117}, {242, 3841, -1, 0}, {0, 0, -23, 246}, {65535, 65535, 6179, -3954}};
    for (const auto& c : kCases) {
        EXPECT_EQ(CalibratedTouchX(kDefaultTouchCalibration, c.rawX), c.x) << c.rawX;
        EXPECT_EQ(CalibratedTouchY(kDefaultTouchCalibration, c.rawY), c.y) << c.rawY;
    }
}

// Tokens are split at runs of ' '. A token reads as its leading number, or as 0 if it has none;
// "12abc" reads 12 and "x" reads 0. Tokens after the seventh are ignored, and fields the text does
// not reach keep their earlier value. Empty text therefore changes nothing.
TEST(PointercalText, ReadsUpToSevenNumbersAndKeepsTheRest) {
    const struct {
        const char* text;
        TouchCalibration expected;
    } kCases[] = {
        {"1 2 3 4 5 6 7", {{1, 2, 3, 4, 5, 6, 7}}},
        {"1 2 3 4 5 6 7 8 9", {{1, 2, 3, 4, 5, 6, 7}}},
        {"-5  10\n", {{-5, 10, -1501397, 0, -4200, 16132680, 65536}}},
        {"5\n6 7", {{5, 7, -1501397, 0, -4200, 16132680, 65536}}},
        {"12abc x 3", {{12, 0, 3, 0, -4200, 16132680, 65536}}},
        {"", {{6203, 0, -1501397, 0, -4200, 16132680, 65536}}},
        // A token of blanks other than ' ' is a token of its own and reads 0, not the next number.
        {"1 \n 2", {{1, 0, 2, 0, -4200, 16132680, 65536}}},
        {"1 \t\r\n 2 3", {{1, 0, 2, 3, -4200, 16132680, 65536}}},
        {"1 2 3 4 5 6 \n", {{1, 2, 3, 4, 5, 6, 0}}},
        {"\n 9", {{0, 9, -1501397, 0, -4200, 16132680, 65536}}},
    };
    for (const auto& c : kCases) {
        // Starting from the defaults makes untouched fields show up as default values in the
        // expected rows.
        TouchCalibration calibration = kDefaultTouchCalibration;
        ParsePointercalText(c.text, &calibration);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(calibration.a[i], c.expected.a[i]) << '"' << c.text << "\" a" << i;
    }
}

// The virtual device turns stylus positions into raw values by its own reading of the same
// file; both readings must agree, or a touch lands elsewhere than the stylus.
TEST(PointercalText, AgreesWithTheVirtualDevicesReader) {
    // Space appears twice so that separators come often, and 'x' yields tokens with no number. The
    // fixed seed makes every run try the same 2000 texts.
    const char alphabet[] = {'1', '7', '-', '+', '0', ' ', ' ', '\n', '\t', '\r', 'x'};
    std::mt19937 random(18);
    for (int round = 0; round < 2000; ++round) {
        // Lengths run from 0 to 23, so the empty text is among the cases.
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % sizeof alphabet];
        TouchCalibration engine = kDefaultTouchCalibration;
        ParsePointercalText(text.c_str(), &engine);
        vgp2x::TouchCalibration device{};
        // Both readers start from the same seven defaults, so any fields they leave alone compare
        // equal.
        std::memcpy(device.a, kDefaultTouchCalibration.a, sizeof device.a);
        device = vgp2x::ParsePointercal(text, device);
        for (int i = 0; i < 7; ++i) ASSERT_EQ(engine.a[i], device.a[i]) << '"' << text << "\" a" << i;
    }
}

// An opened input object on the virtual F200, with the stylus up and no buttons.
class OpenedInput : public testing::Test {
protected:
    // Buttons and stylus are released before Open, so Open sees an idle device. Open's printed
    // messages are captured into opened_ so they stay off the test log. gInput points at this
    // object only while it is open.
    void SetUp() override {
        device_ = &HeadlessDevice();
        device_->SetButtons(0);
        device_->SetStylus(false, 0, 0);
        testing::internal::CaptureStdout();
        input_.Open();
        opened_ = testing::internal::GetCapturedStdout();
        gInput = &input_;
    }
    // gInput is cleared first so it never points at a closed object. Resetting the device leaves
    // the next test with no buttons held and the stylus up.
    void TearDown() override {
        gInput = nullptr;
        input_.Close();
        device_->SetButtons(0);
        device_->SetStylus(false, 0, 0);
    }
    PointerState Touch() {
        // 40 ms is more than the 32 ms throttle, so every Touch reads the device afresh instead of
        // getting the cached state.
        SleepDeviceMs(40);  // past the reader's throttle
        PointerState state{};
        EXPECT_EQ(input_.ReadTouch(&state), 1);
        return state;
    }

    vgp2x::Device* device_ = nullptr;
    InputDevice input_;
    std::string opened_;
};

TEST_F(OpenedInput, ButtonWordsComeFromTheDevice) {
    EXPECT_EQ(input_.joystickCount, 1);
    EXPECT_GE(input_.gpioFd, 0);
    const uint32_t kWords[] = {kGpioStart, kGpioUp | kGpioA, kGpioVolumeUp | kGpioVolumeDown, 0};
    for (uint32_t word : kWords) {
        device_->SetButtons(word);
        input_.PollButtons();
        EXPECT_EQ(input_.buttons, word);
    }
}

// dx and dy are the change from the previous on-screen position: 270 - 261 = 9 and 100 - 117 =
// -17.
TEST_F(OpenedInput, TouchGivesThePositionAndMovement) {
    if (input_.touchFd < 0) GTEST_SKIP() << "the virtual device was made without a touch screen";
    EXPECT_EQ(gDeviceLinks.touchDescriptor(), input_.touchFd) << "the platform query sees the touch screen";
    device_->SetStylus(true, 261, 117);
    PointerState first = Touch();
    EXPECT_EQ(first.button1, 1);
    EXPECT_EQ(input_.pointerX, 261);
    EXPECT_EQ(input_.pointerY, 117);
    device_->SetStylus(true, 270, 100);
    PointerState second = Touch();
    EXPECT_EQ(second.button1, 1);
    EXPECT_EQ(second.dx, 270 - 261);
    EXPECT_EQ(second.dy, 100 - 117);
    // This call comes right after a Touch, well inside 32 ms, so it is answered from the cached
    // press.
    EXPECT_EQ(input_.IsPointerPressed(), 1) << "within 32 ms the cached press";
    device_->SetStylus(false, 0, 0);
    PointerState lifted = Touch();
    EXPECT_EQ(lifted.button1, 0);
    EXPECT_EQ(lifted.dx, second.dx) << "a lift keeps the old movement";
    EXPECT_EQ(input_.pointerX, 270) << "the pointer stays where it was";
    EXPECT_EQ(input_.pointerY, 100);
}

// The second ReadTouch has no sleep before it, so it returns the press cached at (50, 60) even
// though the stylus has moved.
TEST_F(OpenedInput, ReadsWithin32MsReturnTheCachedStateWithoutReadingTheDevice) {
    if (input_.touchFd < 0) GTEST_SKIP() << "the virtual device was made without a touch screen";
    device_->SetStylus(true, 50, 60);
    Touch();
    device_->SetStylus(true, 200, 200);
    PointerState cached{};
    EXPECT_EQ(input_.ReadTouch(&cached), 1);
    EXPECT_EQ(cached.button1, 1);
    EXPECT_EQ(input_.pointerX, 50) << "the device was read again within 32 ms";
    Touch();
    EXPECT_EQ(input_.pointerX, 200);
    EXPECT_EQ(input_.pointerY, 200);
}

// The screen accepts x from 0 to 319 and y from 0 to 239. An off-screen sample reads as released
// and keeps the last pointer position, (10, 20).
TEST_F(OpenedInput, TouchesOffTheScreenAreDropped) {
    if (input_.touchFd < 0) GTEST_SKIP() << "the virtual device was made without a touch screen";
    device_->SetStylus(true, 10, 20);
    Touch();
    const struct {
        int x, y;
    } kOutside[] = {{320, 100}, {100, 240}, {-1, 100}, {100, -1}};
    for (const auto& c : kOutside) {
        device_->SetStylus(true, c.x, c.y);
        PointerState state = Touch();
        EXPECT_EQ(state.button1, 0) << c.x << "," << c.y;
        EXPECT_EQ(input_.pointerX, 10);
        EXPECT_EQ(input_.pointerY, 20);
    }
    device_->SetStylus(true, 319, 239);
    EXPECT_EQ(Touch().button1, 1) << "the last row and column count";
}

// Fifty failed polls print the GPIO error only once. Over a 0x55 fill, ReadTouch returns 0 and
// clears button1 and dx, and the pointer keeps its starting (100, 100).
TEST(InputWithoutDevices, ReadsAsReleasedAndReportsAGpioErrorOnce) {
    InputDevice input;  // never opened: both descriptors -1
    testing::internal::CaptureStdout();
    for (int i = 0; i < 50; ++i) input.PollButtons();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "GPIO READ ERROR\n");
    EXPECT_EQ(input.buttons, 0u);
    PointerState state;
    std::memset(&state, 0x55, sizeof state);
    EXPECT_EQ(input.ReadTouch(&state), 0);
    EXPECT_EQ(state.button1, 0);
    EXPECT_EQ(state.dx, 0);
    EXPECT_EQ(input.IsPointerPressed(), 0);
    EXPECT_EQ(input.pointerX, 100);
    EXPECT_EQ(input.pointerY, 100);
}

// Close sets both descriptors to -1, and TearDown then calls Close once more on the closed object.
TEST_F(OpenedInput, CloseHidesThePointerAndForgetsTheDevices) {
    input_.Close();
    EXPECT_EQ(input_.pointerHidden, 1);
    EXPECT_EQ(input_.gpioFd, -1);
    EXPECT_EQ(input_.touchFd, -1);
    input_.Close();  // closing twice is harmless
}

}  // namespace
