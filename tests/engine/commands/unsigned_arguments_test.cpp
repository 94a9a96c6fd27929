// The commands that take unsigned arguments (key codes and colours): a negative number, however
// large, acts exactly as 0 and never wraps around to a high code or colour.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../input/headless_device.h"
#include "engine/commands/graphics_commands.h"
#include "shell/input_commands.h"
#include "engine/commands/other_commands.h"
#include "engine/gfx2d/device_2d_fixture.h"
#include "engine/input/input_device.h"

namespace {

using gfx2dtest::Device2DTest;

constexpr uint16_t kUntouched = 0x4208;  // grey, so that a black result shows as drawn

// The 2D device and an input object opened on the virtual GP2X with every control held, so
// that a key code that wrapped onto any table entry would read as held.
class UnsignedArguments : public Device2DTest {
protected:
    void SetUp() override {
        Device2DTest::SetUp();
        device_ = &HeadlessDevice();
        device_->SetButtons(0xFFFFFFFFu);
        testing::internal::CaptureStdout();
        input_.Open();
        testing::internal::GetCapturedStdout();
        previousInput_ = gInput;
        gInput = &input_;
    }
    void TearDown() override {
        gInput = previousInput_;
        input_.Close();
        device_->SetButtons(0);
        dev().SetColorKey(kDefaultTransparentColour);
    }

    vgp2x::Device* device_ = nullptr;
    InputDevice input_;
    InputDevice* previousInput_ = nullptr;
};

// One command with an unsigned argument, run on a grey screen; the result is what the command
// left behind that depends on the argument. A positive value that gives another result than 0
// shows that the argument reaches the command.
struct UnsignedCommand {
    const char* name;
    double positive;
    std::function<double(double)> run;
};

const UnsignedCommand kCommands[] = {
    {"IsKeyDown", 28, [](double code) { return IsKeyDown(code); }},
    {"CharacterString", 65,
     [](double code) {
         const BasicString text = CharacterString(code);
         return text.Length() == 0 ? -1.0 : static_cast<unsigned char>(text.CStr()[0]);
     }},
    {"SetTransparentColour", 0xFFFFFF,
     [](double colour) {
         SetTransparentColour(colour);
         return static_cast<double>(gOpenGLRainbows->transparentColour);
     }},
    {"SetPixel", 0xFFFFFF,
     [](double colour) {
         SetPixel(5, 6, colour);
         return GetPixel(5, 6);
     }},
    {"FillBox", 0xFFFFFF,
     [](double colour) {
         FillBox(10, 10, 4, 4, colour);
         return GetPixel(12, 12);
     }},
    {"DrawLine2D", 0xFFFFFF,
     [](double colour) {
         DrawLine2D(20, 30, 25, 30, colour);
         return GetPixel(23, 30);
     }},
    {"AddPolygonPoint", 0xFFFFFF,
     [](double colour) {
         StartPolygon(-1);
         const int corners[4][2] = {{40, 40}, {40, 60}, {60, 60}, {60, 40}};
         for (const auto& c : corners) AddPolygonPoint(c[0], c[1], 0, 0, colour);
         EndPolygon();
         return GetPixel(50, 50);
     }},
};

TEST_F(UnsignedArguments, NegativeNumbersActAsZero) {
    const double kNegatives[] = {-0.5, -1, -28, -228, -255, -256 + 1, -0x7F7F01, -2147483648.0,
                                 -4294967296.0 + 28, -1e30, -INFINITY};
    for (const UnsignedCommand& command : kCommands) {
        ClearScreen(kUntouched);
        const double zero = command.run(0);
        for (double negative : kNegatives) {
            ClearScreen(kUntouched);
            EXPECT_EQ(command.run(negative), zero) << command.name << "(" << negative << ")";
        }
    }
}

TEST_F(UnsignedArguments, PositiveNumbersReachTheCommand) {
    for (const UnsignedCommand& command : kCommands) {
        ClearScreen(kUntouched);
        const double zero = command.run(0);
        ClearScreen(kUntouched);
        EXPECT_NE(command.run(command.positive), zero) << command.name;
    }
}

// Codes whose low 8 bits as signed numbers would be Enter (28) and Esc (1) read no key.
TEST_F(UnsignedArguments, NegativeKeyCodesReadNoKey) {
    EXPECT_EQ(IsKeyDown(28), 1.0);
    EXPECT_EQ(IsKeyDown(1), 1.0);
    EXPECT_EQ(IsKeyDown(-228), 0.0);
    EXPECT_EQ(IsKeyDown(-255), 0.0);
    EXPECT_EQ(IsKeyDown(256 + 28), 1.0);  // the low 8 bits of a positive code still count
}

}  // namespace
