// Off-screen render targets: texture sizes, drawing into a target and getting the screen corner
// back, nested begins, numbers out of range, and an end without an open target.
#include <gtest/gtest.h>

#include "device_2d_fixture.h"

namespace {

using gfx2dtest::Device2DTest;

class RenderTargetTest : public Device2DTest {
protected:
    static constexpr int kSlot = 200;
    static constexpr int kOther = 201;
};

TEST_F(RenderTargetTest, TextureSizesArePowersOfTwoOfAtLeastTwo) {
    struct Case {
        int size, texture;
    };
    const Case cases[] = {{1, 2}, {0, 2}, {2, 2}, {3, 4}, {64, 64}, {65, 128}};
    for (const Case& c : cases) {
        dev().CreateOffscreenTarget(5, kSlot, c.size, 7);
        const SpriteInfo& info = dev().spriteInfo[kSlot];
        EXPECT_EQ(info.textureWidth, c.texture) << c.size;
        EXPECT_EQ(info.textureHeight, 8);
        EXPECT_EQ(info.imageWidth, c.size);
        EXPECT_EQ(info.imageHeight, 7);
        // A fresh target is wholly transparent.
        const SpriteImage& image = dev().sprites[kSlot];
        EXPECT_EQ(image.width, c.texture);
        EXPECT_EQ(image.hasKeyPixels, 1);
        EXPECT_EQ(image.pixels[0], image.colourKey);
    }
}

TEST_F(RenderTargetTest, DrawingLandsInTheSlotAndTheScreenCornerComesBack) {
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) SetBack(x, y, 0x1111);
    }
    SetBack(3, 3, kDefaultColourKey565);  // a corner pixel in the transparent colour
    dev().CreateOffscreenTarget(2, kSlot, 16, 12);
    dev().BeginOffscreenTarget(2);
    EXPECT_EQ(dev().currentTarget, 2);
    EXPECT_EQ(gScreen.viewW, 16);
    EXPECT_EQ(gScreen.viewH, 12);
    EXPECT_EQ(Back(0, 0), kDefaultColourKey565);  // the corner starts transparent
    dev().FillRectangle(2, 2, 4, 4, 0x00FF00);
    dev().PutPixel(15, 11, 0x0000FF);
    dev().EndOffscreenTarget();

    EXPECT_EQ(dev().currentTarget, -1);
    EXPECT_EQ(gScreen.viewW, 320);
    const SpriteImage& image = dev().sprites[kSlot];
    const SpriteInfo& info = dev().spriteInfo[kSlot];
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 12);
    EXPECT_EQ(info.textureWidth, 16);  // the texture size becomes the image size
    EXPECT_EQ(info.textureHeight, 12);
    EXPECT_EQ(image.pixels[3 * 16 + 3], 0x07E0);
    EXPECT_EQ(image.pixels[11 * 16 + 15], 0xF800);
    EXPECT_EQ(image.pixels[0], image.colourKey);  // undrawn pixels are transparent
    EXPECT_EQ(image.hasKeyPixels, 1);
    // The screen corner is back; its transparent-colour pixel comes back black.
    EXPECT_EQ(Back(0, 0), 0x1111);
    EXPECT_EQ(Back(15, 11), 0x1111);
    EXPECT_EQ(Back(3, 3), 0);
    EXPECT_EQ(Back(19, 19), 0x1111);

    // A second pair with nothing drawn keeps the earlier picture.
    dev().BeginOffscreenTarget(2);
    EXPECT_EQ(Back(3, 3), 0x07E0);  // drawing continues on the target's contents
    dev().EndOffscreenTarget();
    EXPECT_EQ(dev().sprites[kSlot].pixels[3 * 16 + 3], 0x07E0);
    EXPECT_EQ(dev().sprites[kSlot].pixels[0], dev().sprites[kSlot].colourKey);
}

TEST_F(RenderTargetTest, BeginningAnotherTargetEndsTheOpenOne) {
    dev().CreateOffscreenTarget(1, kSlot, 8, 8);
    dev().CreateOffscreenTarget(3, kOther, 8, 8);
    dev().BeginOffscreenTarget(1);
    dev().FillRectangle(0, 0, 2, 2, 0xFFFFFF);
    dev().BeginOffscreenTarget(3);
    EXPECT_EQ(dev().currentTarget, 3);
    EXPECT_EQ(dev().sprites[kSlot].pixels[0], 0xFFFF);  // target 1 was ended and grabbed
    dev().EndOffscreenTarget();
    EXPECT_EQ(dev().sprites[kOther].pixels[0], dev().sprites[kOther].colourKey);
}

TEST_F(RenderTargetTest, NumbersOutOfRangeDoNothing) {
    dev().CreateOffscreenTarget(1, kSlot, 8, 8);
    dev().BeginOffscreenTarget(1);
    for (int n : {32, -1, 1000}) {
        dev().BeginOffscreenTarget(n);
        EXPECT_EQ(dev().currentTarget, 1) << n;  // the open target stays open
        dev().CreateOffscreenTarget(n, kOther, 8, 8);
    }
    dev().CreateOffscreenTarget(4, 70000, 8, 8);  // slot past the slots
    dev().EndOffscreenTarget();
    EXPECT_EQ(dev().currentTarget, -1);

    dev().SetDrawArea(10, 10, 20, 20);
    dev().EndOffscreenTarget();  // nothing open: only the draw area is reset
    EXPECT_EQ(gScreen.viewX, 0);
    EXPECT_EQ(gScreen.viewW, 320);
}

}  // namespace
