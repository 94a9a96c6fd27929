// A 2D device on the headless virtual GP2X for tests that draw: opened once per process (the
// screen can be opened once), with a clean whole-screen draw area, blend level 0 and a black
// back buffer before each test, and small helpers to build pictures and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/screen_surface.h"
#include "support/headless_device_2d.h"

namespace gfxtest {

using testsupport::Device2D;

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenGLRainbows& d = Device2D();
        ASSERT_EQ(d.initialised, 1);
        gScreen.SetBlendLevel(0);
        d.SetDrawArea(0, 0, 0, 0);
        std::memset(gScreen.backMapping, 0, 320 * 240 * 2);
    }
    static uint16_t Back(int x, int y) { return gScreen.backMapping[y * 320 + x]; }
    static void SetBack(int x, int y, uint16_t p) { gScreen.backMapping[y * 320 + x] = p; }
    OpenGLRainbows& device() { return Device2D(); }
};

// A picture from rows of characters: '.' transparent (alpha 0), any other character opaque
// with the colour the map gives it.
struct Ink {
    char symbol;
    uint8_t red, green, blue;
};

inline void Paint(DecodedImage& image, const std::vector<std::string>& rows, const std::vector<Ink>& inks) {
    image.Resize(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            uint8_t* p = image.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
            for (const Ink& ink : inks) {
                if (ink.symbol == rows[y][x]) {
                    p[0] = ink.red;
                    p[1] = ink.green;
                    p[2] = ink.blue;
                    p[3] = 255;
                }
            }
        }
    }
}

}  // namespace gfxtest
