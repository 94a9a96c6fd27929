// The pixel-exact sprite-overlap test: touching and one-pixel-apart boxes and pixels, wholly
// opaque and keyed images, transparent borders, animation frames, empty slots and numbers out
// of range, and a differential check against a plain model of the rule on random pictures.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "device_2d_fixture.h"

namespace {

using gfx2dtest::Device2DTest;
using gfx2dtest::kClear;
using gfx2dtest::Opaque;
using gfx2dtest::Rgba;

constexpr int kOpaqueA = 10;   // 10 x 10, no key pixels
constexpr int kOpaqueB = 11;   // 10 x 10, no key pixels
constexpr int kKeyedA = 12;    // 10 x 10, opaque but one key pixel in a corner
constexpr int kBordered = 13;  // 16 x 16, transparent border of 4 pixels
constexpr int kDotRight = 14;  // 10 x 10, only pixel (9, 0) opaque
constexpr int kDotLeft = 15;   // 10 x 10, only pixel (0, 0) opaque
constexpr int kWhiteB = 16;    // 10 x 10, no key pixels, all white (0xFFFF)
constexpr int kEmpty = 17;

class SpriteCollisionTest : public Device2DTest {
protected:
    void SetUp() override {
        Device2DTest::SetUp();
        for (int slot : {kOpaqueA, kOpaqueB, kKeyedA, kBordered, kDotRight, kDotLeft, kWhiteB, kEmpty}) {
            dev().SetSpriteFrameSize(slot, 0, 0);
        }
        MakeSolidSprite(kOpaqueA, 10, 10, 0x00FF00);
        MakeSolidSprite(kOpaqueB, 10, 10, 0x0000FF);
        MakeSprite(kKeyedA, 10, 10, [](int x, int y) { return x == 0 && y == 9 ? kClear : Opaque(0x00FF00); });
        MakeSprite(kBordered, 16, 16, [](int x, int y) {
            return x >= 4 && x < 12 && y >= 4 && y < 12 ? Opaque(0x123456) : kClear;
        });
        MakeSprite(kDotRight, 10, 10, [](int x, int y) { return x == 9 && y == 0 ? Opaque(0xFF) : kClear; });
        MakeSprite(kDotLeft, 10, 10, [](int x, int y) { return x == 0 && y == 0 ? Opaque(0xFF) : kClear; });
        MakeSolidSprite(kWhiteB, 10, 10, 0xFFFFFF);
        dev().FreeSprite(kEmpty);
    }
};

struct OverlapCase {
    const char* what;
    int a, ax, ay, b, bx, by;
    int expected;
};

TEST_F(SpriteCollisionTest, OverlapOfSlotsAtPositions) {
    const OverlapCase cases[] = {
        {"opaque boxes overlapping", kOpaqueA, 0, 0, kOpaqueB, 5, 5, 1},
        {"opaque boxes touching at a vertical edge", kOpaqueA, 0, 0, kOpaqueB, 10, 0, 1},
        {"opaque boxes touching at a horizontal edge", kOpaqueA, 0, 0, kOpaqueB, 3, 10, 1},
        {"opaque boxes touching at a corner", kOpaqueA, 0, 0, kOpaqueB, 10, 10, 1},
        {"opaque boxes one pixel apart", kOpaqueA, 0, 0, kOpaqueB, 11, 0, 0},
        {"opaque boxes one pixel apart below", kOpaqueA, 0, 0, kOpaqueB, 0, 11, 0},
        {"keyed first image touching never collides", kKeyedA, 0, 0, kOpaqueB, 10, 0, 0},
        {"keyed second image touching never collides", kOpaqueA, 0, 0, kKeyedA, 10, 0, 0},
        {"keyed images overlapping by one column", kKeyedA, 0, 0, kKeyedA, 9, 0, 1},
        {"overlap only on the key pixel", kKeyedA, 0, 0, kBordered, -15, 9, 0},
        {"overlap only on the transparent border", kOpaqueA, 0, 0, kBordered, 7, 7, 0},
        {"border overlap from the other side", kBordered, 0, 0, kOpaqueA, -6, -6, 0},
        {"one pixel into the opaque core", kOpaqueA, 0, 0, kBordered, 5, 5, 1},
        {"core one pixel past the edge", kOpaqueA, 0, 0, kBordered, 6, 5, 0},
        {"core reached from the far corner", kBordered, 0, 0, kOpaqueA, 11, 11, 1},
        {"core missed by one pixel from the far corner", kBordered, 0, 0, kOpaqueA, 12, 12, 0},
        {"single pixels meeting", kDotRight, 0, 0, kDotLeft, 9, 0, 1},
        {"single pixels side by side (one pixel apart)", kDotRight, 0, 0, kDotLeft, 10, 0, 0},
        {"single pixels one row apart", kDotRight, 0, 0, kDotLeft, 9, 1, 0},
        {"second image without key: white reads as its key", kKeyedA, 0, 0, kWhiteB, 5, 5, 0},
        {"opaque first image over a keyless second image", kOpaqueA, 0, 0, kWhiteB, 5, 5, 1},
        {"negative positions", kOpaqueA, -100, -100, kOpaqueB, -91, -91, 1},
        {"far positions do not wrap", kOpaqueA, INT_MAX - 5, INT_MAX - 5, kOpaqueB, INT_MIN, INT_MIN, 0},
        {"far positions side by side", kKeyedA, INT_MAX - 9, 0, kKeyedA, INT_MAX - 1, 0, 1},
        {"empty first slot", kEmpty, 0, 0, kOpaqueB, 0, 0, 0},
        {"empty second slot", kOpaqueA, 0, 0, kEmpty, 0, 0, 0},
        {"slot number past the slots", 70000, 0, 0, kOpaqueB, 0, 0, 0},
        {"negative slot number", kOpaqueA, 0, 0, -1, 0, 0, 0},
    };
    for (const OverlapCase& c : cases) {
        EXPECT_EQ(dev().SpritesOverlap(c.a, c.b, c.ax, c.ay, c.bx, c.by), c.expected) << c.what;
        // Frames of slots without a frame size are the whole image.
        EXPECT_EQ(dev().SpriteFramesOverlap(c.a, 0, c.ax, c.ay, c.b, 3, c.bx, c.by), c.expected) << c.what;
    }
}

TEST_F(SpriteCollisionTest, GrabWhollyOutsideTheDrawAreaHasASizeButNeverCollides) {
    ASSERT_EQ(dev().CopyScreenToSprite(kEmpty, 400, 0, 10, 10), 1);
    EXPECT_EQ(dev().sprites[kEmpty].width, 10);
    EXPECT_EQ(dev().sprites[kEmpty].pixels, nullptr);
    EXPECT_EQ(dev().SpritesOverlap(kEmpty, kOpaqueA, 0, 0, 0, 0), 0);
    EXPECT_EQ(dev().SpritesOverlap(kOpaqueA, kEmpty, 0, 0, 0, 0), 0);
}

class FrameCollisionTest : public Device2DTest {
protected:
    static constexpr int kStrip = 20;  // 64 x 16: frames 16 x 16; frame 1 wholly clear, frame 2 a dot at (15, 15)
    static constexpr int kBlock = 21;  // 16 x 16 opaque with one key pixel at (15, 15)
    void SetUp() override {
        Device2DTest::SetUp();
        MakeSprite(kStrip, 64, 16, [](int x, int y) {
            const int frame = x / 16;
            if (frame == 1) return kClear;
            if (frame == 2) return x == 47 && y == 15 ? Opaque(0xFF00) : kClear;
            return Opaque(0xFF);
        });
        dev().SetSpriteFrameSize(kStrip, 16, 16);
        MakeSprite(kBlock, 16, 16, [](int x, int y) { return x == 15 && y == 15 ? kClear : Opaque(0xFF0000); });
        dev().SetSpriteFrameSize(kBlock, 0, 0);
    }
};

TEST_F(FrameCollisionTest, FramesAreReadAtTheirOwnCornerOfTheImage) {
    const OverlapCase cases[] = {
        {"opaque frame 0 over the block", kStrip, 0, 0, kBlock, 8, 8, 1},
        {"clear frame 1 never collides", kStrip, 1, 0, kBlock, 0, 0, 0},
        {"frame 2's dot under the block", kStrip, 2, 0, kBlock, 15, 15, 1},
        {"frame 2's dot one pixel past the block", kStrip, 2, 0, kBlock, 16, 15, 0},
        {"frame 3 touching the block's edge", kStrip, 3, 0, kBlock, 16, 0, 0},
        {"frame 5 lies outside the image", kStrip, 5, 0, kBlock, 0, 0, 0},
        {"negative frame", kStrip, -1, 0, kBlock, 0, 0, 0},
    };
    for (const OverlapCase& c : cases) {
        // Here `ax` holds the frame of the strip; the strip stands at (0, 0).
        EXPECT_EQ(dev().SpriteFramesOverlap(c.a, c.ax, 0, 0, c.b, 0, c.bx, c.by), c.expected) << c.what;
    }
}

TEST_F(FrameCollisionTest, FrameWiderThanTheImageHasNoFrames) {
    dev().SetSpriteFrameSize(kStrip, 100, 16);
    EXPECT_EQ(dev().SpriteFramesOverlap(kStrip, 0, 0, 0, kBlock, 0, 0, 0), 0);
    dev().DrawSpriteFrame(kStrip, 0, 0, 0);  // draws nothing, divides by nothing
    EXPECT_EQ(Back(5, 5), 0);
}

// A plain model of the rule: boxes that overlap or touch, then any screen position where both
// pixels are solid; a first image without key pixels counts as wholly opaque, and then a
// second one without key pixels collides as soon as the boxes meet.
int ModelOverlap(const SpriteImage& a, int ax, int ay, const SpriteImage& b, int bx, int by) {
    const int right = std::min(bx + b.width, ax + a.width), left = std::max(ax, bx);
    const int bottom = std::min(by + b.height, ay + a.height), top = std::max(ay, by);
    if (right < left || bottom < top) return 0;
    if (!a.hasKeyPixels && !b.hasKeyPixels) return 1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const bool solidA = !a.hasKeyPixels || a.pixels[(y - ay) * a.width + (x - ax)] != a.colourKey;
            const bool solidB = b.pixels[(y - by) * b.width + (x - bx)] != b.colourKey;
            if (solidA && solidB) return 1;
        }
    }
    return 0;
}

TEST_F(Device2DTest, OverlapAgreesWithThePlainModelOnRandomPictures) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> size(1, 24), pos(-30, 30), percent(0, 99);
    for (int round = 0; round < 400; ++round) {
        const int density[2] = {percent(random), percent(random)};
        for (int s = 0; s < 2; ++s) {
            const int w = size(random), h = size(random);
            std::vector<Rgba> picture(w * h);
            for (Rgba& p : picture) p = percent(random) < density[s] ? Opaque(0x445566) : kClear;
            MakeSprite(30 + s, w, h, [&](int x, int y) { return picture[y * w + x]; });
            dev().SetSpriteFrameSize(30 + s, 0, 0);
        }
        const SpriteImage& a = dev().sprites[30];
        const SpriteImage& b = dev().sprites[31];
        const int ax = pos(random), ay = pos(random), bx = pos(random), by = pos(random);
        ASSERT_EQ(dev().SpritesOverlap(30, 31, ax, ay, bx, by), ModelOverlap(a, ax, ay, b, bx, by))
            << "round " << round;
    }
}

}  // namespace
