// The whole pipeline into real pixels: Fx calls, display lists, the geometry processor and the
// rasterizer's drawers, in the 2D state the draw area sets (orthographic, cull 0x404) and in a
// perspective view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/fx.h"
#include "render/fx_context.h"
#include "support/fx_fixture.h"

namespace {

struct Rect {
    int x0, y0, x1, y1;  // right and bottom exclusive
};

class PixelTest : public FxFixture {
protected:
    // Pixels that are no longer the clear colour.
    int CountDrawn() const {
        int n = 0;
        for (uint16_t p : colour) n += p != kClear;
        return n;
    }

    // True when exactly the pixels of r hold `value` and all others are clear.
    ::testing::AssertionResult ExactlyFilled(const Rect& r, uint16_t value) const {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                const uint16_t expected = inside ? value : kClear;
                if (Pixel(x, y) != expected) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is 0x" << std::hex << Pixel(x, y)
                           << ", expected 0x" << expected;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// A square as x y u v r g b a, counter-clockwise on the screen (y down): top left, bottom
// left, bottom right, top right.
std::vector<float> Square(float x0, float y0, float x1, float y1, float r = 1, float g = 1,
                          float b = 1) {
    return {x0, y0, 0, 0, r, g, b, 1, x0, y1, 0, 0, r, g, b, 1,
            x1, y1, 0, 0, r, g, b, 1, x1, y0, 0, 0, r, g, b, 1};
}

// The same corners clockwise on the screen.
std::vector<float> ClockwiseSquare(float x0, float y0, float x1, float y1) {
    return {x0, y0, 0, 0, 1, 1, 1, 1, x1, y0, 0, 0, 1, 1, 1, 1,
            x1, y1, 0, 0, 1, 1, 1, 1, x0, y1, 0, 0, 1, 1, 1, 1};
}

TEST_F(PixelTest, CounterClockwiseSquareFillsExactlyItsPixels) {
    const auto square = Square(10, 20, 30, 40);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    EXPECT_TRUE(ExactlyFilled({10, 20, 30, 40}, 0xFFFF));
}

TEST_F(PixelTest, ClockwiseSquareIsCulled) {
    const auto square = ClockwiseSquare(10, 20, 30, 40);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    EXPECT_EQ(CountDrawn(), 0);
    FxCullFace(0);  // without culling it is drawn, turned round
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    EXPECT_TRUE(ExactlyFilled({10, 20, 30, 40}, 0xFFFF));
}

struct ColourCase {
    float r, g, b;
    uint16_t pixel;
};

TEST_F(PixelTest, VertexColourGivesItsPixelValue) {
    const ColourCase cases[] = {
        {1.0f, 0.5f, 0.25f, 0xFBE7},
        {0.5f, 0.5f, 0.5f, 0x7BEF},
        {1.0f, 1.0f, 1.0f, 0xFFFF},
    };
    for (const ColourCase& c : cases) {
        std::fill(colour.begin(), colour.end(), kClear);
        const auto square = Square(10, 20, 30, 40, c.r, c.g, c.b);
        FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 1, 1);
        EXPECT_TRUE(ExactlyFilled({10, 20, 30, 40}, c.pixel)) << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(PixelTest, RecordedListDrawsOnlyWhenCalled) {
    const auto square = Square(100, 100, 116, 116);
    const int list = FxGenLists(1);
    FxNewList(list);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    FxEndList();
    EXPECT_EQ(CountDrawn(), 0);
    FxCallLists(list, 1);
    EXPECT_TRUE(ExactlyFilled({100, 100, 116, 116}, 0xFFFF));
}

// The combined matrix is projection x model-view: a model-view translation moves the square by
// whole pixels of the draw area, and popping it restores the untranslated square.
TEST_F(PixelTest, ModelViewTranslationMovesThePixels) {
    const auto square = Square(0, 0, 10, 10);
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 50, 0, 1};
    FxPushMatrix();
    FxMultMatrix(translate);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    EXPECT_TRUE(ExactlyFilled({100, 50, 110, 60}, 0xFFFF));
    FxPopMatrix();
    std::fill(colour.begin(), colour.end(), kClear);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    EXPECT_TRUE(ExactlyFilled({0, 0, 10, 10}, 0xFFFF));
}

TEST_F(PixelTest, ClippingKeepsPixelsInsideTheViewport) {
    const Rect area{40, 30, 140, 110};
    Use2DState(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
    const auto huge = Square(-500, -400, 900, 700);  // far beyond every side of the view volume
    FxDrawArrays(kFxTriangleFan, 4, huge.data(), 0, 0, 0, 0, 1);
    EXPECT_TRUE(ExactlyFilled(area, 0xFFFF));
}

TEST_F(PixelTest, DrawAreaAtTheScreenEdgeStaysOnTheTarget) {
    // A draw area reaching past the right and bottom edges of the 320 x 240 target.
    Use2DState(300, 220, 100, 100);
    const auto square = Square(-10, -10, 90, 90);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    EXPECT_TRUE(ExactlyFilled({300, 220, 320, 240}, 0xFFFF));
}

// A target smaller than the screen with the screen's whole draw area: the drawing stops at the
// target's last row and column, and the memory after its buffers is not written.
TEST_F(PixelTest, SmallTargetWithAFullScreenDrawAreaStaysInItsBuffers) {
    constexpr int kSmallWidth = 48, kSmallHeight = 20, kGuard = 4096;
    constexpr uint16_t kGuardValue = 0x5A5A;
    std::vector<uint16_t> small(kSmallWidth * kSmallHeight + kGuard, kGuardValue);
    std::vector<uint16_t> smallDepth(kSmallWidth * kSmallHeight + kGuard, kGuardValue);
    std::fill(small.begin(), small.begin() + kSmallWidth * kSmallHeight, kClear);
    std::fill(smallDepth.begin(), smallDepth.begin() + kSmallWidth * kSmallHeight, 0xFFFF);
    FxInitContext(small.data(), smallDepth.data(), kSmallWidth, kSmallHeight);
    Use2DState(0, 0, kWidth, kHeight);
    FxSetDepthTest(1);
    const auto square = Square(-10, -10, kWidth + 10, kHeight + 10);
    FxDrawArrays(kFxTriangleFan, 4, square.data(), 0, 0, 0, 0, 1);
    for (int i = 0; i < kSmallWidth * kSmallHeight; ++i) ASSERT_EQ(small[i], 0xFFFF) << i;
    for (int i = kSmallWidth * kSmallHeight; i < static_cast<int>(small.size()); ++i) {
        ASSERT_EQ(small[i], kGuardValue) << i;
        ASSERT_EQ(smallDepth[i], kGuardValue) << i;
    }
    FxInitContext(colour.data(), depth.data(), kWidth, kHeight);
}

TEST_F(PixelTest, TexturedQuadHonoursTheColourKey) {
    // 8 x 8: columns 0..3 opaque 0x1234, columns 4..7 the key.
    std::vector<uint16_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[i] = (i % 8) < 4 ? 0x1234 : 0xF810;
    FxBindTexture(texels.data(), 8, 8);
    FxSetColorKey(0xF810, 1);
    const float quad[] = {50, 50, 0, 0.999f, 50, 66, 0, 0, 66, 66, 0.999f, 0, 66, 50, 0.999f, 0.999f};
    FxDrawArrays(kFxTriangleFan, 4, quad, 0, 0, 1, 0, 0);
    int drawn = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (Pixel(x, y) == kClear) continue;
            ++drawn;
            EXPECT_EQ(Pixel(x, y), 0x1234) << x << ", " << y;
            EXPECT_TRUE(x >= 50 && x < 66 && y >= 50 && y < 66) << x << ", " << y;
        }
    }
    EXPECT_EQ(Pixel(51, 58), 0x1234);
    EXPECT_EQ(Pixel(64, 58), kClear);  // keyed texels are not drawn
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 256);

    std::fill(colour.begin(), colour.end(), kClear);
    FxBindTexture(nullptr, 0, 0);  // no texture: the same quad is drawn untextured
    FxDrawArrays(kFxTriangleFan, 4, quad, 0, 0, 1, 0, 0);
    EXPECT_TRUE(ExactlyFilled({50, 50, 66, 66}, 0xFFFF));
}

// A slope that rises away from the eye and reaches behind the camera: it is cut at the near
// plane, and the cut edge, seen in the lower part of the screen, is drawn at the near depth.
TEST_F(PixelTest, SlopeCutAtTheNearPlane) {
    FxCullFace(0);
    FxSetDepthTest(1);
    FxPerspective(60.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    FxLoadIdentity();
    FxLookAt(0, 1, 0, 0, 1, -10, 0, 1, 0);
    const float slope[] = {-20, 0.4f, 5, 0, 0, 20, 0.4f, 5, 0, 0, 0, 3.15f, -50, 0, 0};
    FxDrawArrays(kFxTriangles, 3, slope, 1, 0, 0, 0, 0);
    int drawn = 0;
    int maxDepth = 0;
    int nearestRow = -1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (Pixel(x, y) == kClear) continue;
            ++drawn;
            maxDepth = std::max<int>(maxDepth, depth[y * kWidth + x]);
            nearestRow = y;
        }
    }
    ASSERT_GT(drawn, 1000);
    EXPECT_LT(nearestRow, kHeight - 20);  // the part behind the near plane is cut away
    // The default depth range puts the far plane at 0x3FFF; nothing drawn may lie beyond it.
    EXPECT_LE(maxDepth, 0x3FFF);
    EXPECT_EQ(Pixel(160, nearestRow), 0xFFFF);
    EXPECT_LT(depth[nearestRow * kWidth + 160], 0x0400);
}

}  // namespace
