// A fixture that (re)starts the global render context on a 320 x 240 target of its own in the
// 2D state, and can route the geometry processor to a recording rasterizer.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "render/fx.h"
#include "render/fx_context.h"
#include "recording_rasterizer.h"

class FxFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr uint16_t kClear = 0x0000;

    void SetUp() override {
        colour.assign(kWidth * kHeight, kClear);
        depth.assign(kWidth * kHeight, 0xFFFF);
        gFxContext.stackTop = 0;
        FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
        FxBindTexture(nullptr, 0, 0);
        Use2DState(0, 0, kWidth, kHeight);
    }

    void TearDown() override { gFxContext.geometry.rasterizer = &gFxContext.rasterizer; }

    // The 2D device's draw-area sequence: model coordinates are pixels of the area.
    static void Use2DState(int x, int y, int w, int h) {
        FxCullFace(kFxCullClockwise);
        FxLoadIdentity();
        FxSetDepthTest(0);
        FxViewport(x, y, w, h);
        FxOrtho(0, w, h, 0, -1.0f, 1.0f);
    }

    void RecordPrimitives() { gFxContext.geometry.rasterizer = &recorder; }

    uint16_t Pixel(int x, int y) const { return colour[y * kWidth + x]; }

    std::vector<uint16_t> colour;
    std::vector<uint16_t> depth;
    RecordingRasterizer recorder;
};
