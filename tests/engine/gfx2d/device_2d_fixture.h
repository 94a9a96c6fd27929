// A fixture over the one 2D device on a headless virtual GP2X: the device is made and its
// screen opened once per test program; each test starts with the whole-screen draw area, no
// blend, the default transparent colour and a black back buffer. Sprites are built in memory
// from a pixel function, as a file load would build them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "engine/gfx2d/decoded_image.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "engine/screen/screen_surface.h"
#include "platform/vgp2x/device.h"

namespace gfx2dtest {

// RGBA of one pixel of a test picture; alpha 0 is transparent.
struct Rgba {
    uint8_t r, g, b, a;
};
constexpr Rgba kClear = {0, 0, 0, 0};

inline Rgba Opaque(uint32_t colour) {
    return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16), 255};
}

class Device2DTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (gOpenGLRainbows) return;
        vgp2x::Settings s;
        s.frontEnd = vgp2x::FrontEndKind::kHeadless;
        s.logPath = "/dev/null";
        vgp2x::Device::Configure(s);  // false when already made; every test program makes it headless
        testing::internal::CaptureStdout();
        gOpenGLRainbows = new OpenGLRainbows();
        const int opened = gOpenGLRainbows->InitScreen(0, 320, 240, 0, 60, 0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(opened, 1);
    }

    void SetUp() override {
        ASSERT_NE(gOpenGLRainbows, nullptr);
        dev().SetColorKey(kDefaultTransparentColour);
        dev().EndOffscreenTarget();  // also the whole-screen draw area
        gScreen.SetBlendLevel(0);
        dev().blendFactor = 1.0f;
        ClearScreen(0);
    }

    static OpenGLRainbows& dev() { return *gOpenGLRainbows; }
    static void ClearScreen(uint16_t pixel) {
        for (int i = 0; i < 320 * 240; ++i) gScreen.backMapping[i] = pixel;
    }
    static uint16_t Back(int x, int y) { return gScreen.backMapping[y * 320 + x]; }
    static void SetBack(int x, int y, uint16_t p) { gScreen.backMapping[y * 320 + x] = p; }

    // Builds sprite slot n as a load from a file would: image, texture and image sizes.
    static void MakeSprite(int32_t slot, int32_t w, int32_t h, const std::function<Rgba(int, int)>& pixel,
                           uint32_t key = kDefaultTransparentColour) {
        dev().FreeSprite(slot);
        DecodedImage image;
        ASSERT_TRUE(image.Resize(w, h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba c = pixel(x, y);
                uint8_t* p = image.PixelAt(x, y);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        }
        dev().sprites[slot].LoadFromImage(image, key, nullptr);
        SpriteInfo& info = dev().spriteInfo[slot];
        info.textureWidth = info.imageWidth = static_cast<int16_t>(w);
        info.textureHeight = info.imageHeight = static_cast<int16_t>(h);
    }
    static void MakeSolidSprite(int32_t slot, int32_t w, int32_t h, uint32_t colour) {
        MakeSprite(slot, w, h, [colour](int, int) { return Opaque(colour); });
    }
};

}  // namespace gfx2dtest
