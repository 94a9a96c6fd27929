// The 2D device: frame rate, the draw area and the 2D state it gives the render front end,
// frame pacing on the (virtual) clock, the background at the frame end, and slots loaded from
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "device_fixture.h"
#include "image_file_builder.h"
#include "platform/vgp2x/device.h"
#include "platform/vgp2x/os_calls.h"
#include "engine/screen/upper_memory.h"
#include "render/fx_context.h"

using gfxtest::DeviceTest;

namespace {

class OpenGLRainbowsTest : public DeviceTest {
protected:
    void TearDown() override {
        device().SetFrameRate(60);
        device().FreeVirtualScreen(0);
    }
};

}  // namespace

TEST_F(OpenGLRainbowsTest, FrameRateGivesTheFrameTime) {
    const struct {
        int fps;
        double ms;
    } cases[] = {{60, 1000.0 / 60}, {0, 2.0}, {-5, 2.0}, {1, 1000.0}};
    for (const auto& c : cases) {
        device().SetFrameRate(c.fps);
        EXPECT_DOUBLE_EQ(device().frameTime, c.ms) << c.fps;
    }
}

TEST_F(OpenGLRainbowsTest, DrawAreaSetsTheViewportAndThe2DState) {
    const struct {
        int x, y, w, h;
        int viewX, viewY, viewW, viewH;
        int fxViewport[4];
    } cases[] = {
        {-10, 5, 100, 50, 0, 5, 100, 50, {-10, 5, 100, 50}},
        {300, 0, 100, 100, 300, 0, 20, 100, {300, 0, 100, 100}},
        {10, 10, 0, 30, 10, 10, 310, 230, {10, 10, 320, 240}},
        {0, 0, 0, 0, 0, 0, 320, 240, {0, 0, 320, 240}},
        {400, 0, 10, 10, 0, 0, 320, 240, {400, 0, 10, 10}},  // off the screen: whole screen
    };
    for (const auto& c : cases) {
        device().SetDrawArea(c.x, c.y, c.w, c.h);
        EXPECT_EQ(gScreen.viewX, c.viewX) << c.x << "," << c.y;
        EXPECT_EQ(gScreen.viewY, c.viewY) << c.x << "," << c.y;
        EXPECT_EQ(gScreen.viewW, c.viewW) << c.x << "," << c.y;
        EXPECT_EQ(gScreen.viewH, c.viewH) << c.x << "," << c.y;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(gFxContext.viewport[i], c.fxViewport[i]) << c.x << "," << c.y;
        EXPECT_EQ(device().drawWidth, c.fxViewport[2]);
    }
}

TEST_F(OpenGLRainbowsTest, SixtyFramesTakeOneSecondOfVirtualTime) {
    device().SetFrameRate(60);
    device().PresentFrame();
    device().frameDeadline = device().FrameClock();  // a fresh start, as after the screen open
    const double start = device().FrameClock();
    const double firstWait = device().PresentFrame();
    EXPECT_LT(firstWait, 1.5);  // the first frame end does not wait
    for (int i = 0; i < 59; ++i) device().PresentFrame();
    const double elapsed = device().FrameClock() - start;
    EXPECT_NEAR(elapsed, 59 * 1000.0 / 60, 1000.0 / 60);
    for (int i = 0; i < 60; ++i) device().PresentFrame();
    EXPECT_NEAR(device().FrameClock() - start, 119 * 1000.0 / 60, 1000.0 / 60);
}

TEST_F(OpenGLRainbowsTest, TheFrameWaitSleepsMostOfTheFrameInsteadOfSpinning) {
    // At 20 frames a second the flip's vsync wait takes at most one 60 Hz refresh of a 50 ms
    // frame; the rest of the wait for the deadline is slept, all but its last 2 ms.
    device().SetFrameRate(20);
    device().PresentFrame();
    vgp2x::Clock& clock = vgp2x::Device::Get().clock();
    const uint64_t sleptBefore = clock.SleptMicros();
    const double start = device().FrameClock();
    for (int i = 0; i < 20; ++i) device().PresentFrame();
    const double elapsedMs = device().FrameClock() - start;
    EXPECT_NEAR(elapsedMs, 1000.0, 50.0);  // the pacing is unchanged
    const double sleptMs = (clock.SleptMicros() - sleptBefore) / 1000.0;
    EXPECT_GT(sleptMs, elapsedMs / 2);  // a pure spin on the clock would sleep none of it
    device().SetFrameRate(60);
}

TEST_F(OpenGLRainbowsTest, SlowFramesSkipWholeFramesAndNeverGoBack) {
    const double frame = 1000.0 / 60;
    for (double late : {0.5, 1.5, 2.5, 10.0}) {
        device().PresentFrame();
        const double before = device().frameDeadline;
        vgp2x::USleep(static_cast<useconds_t>(late * frame * 1000));
        device().PresentFrame();
        const double now = device().FrameClock();
        const double steps = (device().frameDeadline - before) / frame;
        EXPECT_NEAR(steps, std::round(steps), 1e-4) << late;  // whole frames (clock values near 1e12 ms)
        EXPECT_GE(steps, 1.0) << late;
        EXPECT_GT(device().frameDeadline, now - 0.01) << late;
        EXPECT_LE(device().frameDeadline, now + frame) << late;
    }
}

// 1000 / fps below a microsecond would not move a deadline near 1e12 ms at all: the frame time
// stops at the clock's microsecond, and missed frames are skipped in one step however many.
TEST_F(OpenGLRainbowsTest, AnyFrameRateGivesAFrameEndThatReturns) {
    for (int32_t fps : {1000000, 10000000, 100000000, INT32_MAX}) {
        device().SetFrameRate(fps);
        EXPECT_EQ(device().frameTime, fps == 1000000 ? 1000.0 / fps : 0.001) << fps;
        device().PresentFrame();
        const double before = device().frameDeadline;
        device().PresentFrame();
        EXPECT_GT(device().frameDeadline, before) << fps;
    }
    device().frameDeadline = device().FrameClock() - 1e9;  // eleven days of frames missed
    device().PresentFrame();
    EXPECT_GE(device().frameDeadline, device().FrameClock() - 0.01);
    device().SetFrameRate(60);
    EXPECT_EQ(device().frameTime, 1000.0 / 60);
}

TEST_F(OpenGLRainbowsTest, FrameEndClearsToBlackWithoutABackground) {
    for (int x = 0; x < 320; ++x) gScreen.backMapping[x] = 0xFFFF;
    device().PresentFrame();
    device().PresentFrame();  // the same buffer is the back buffer again
    EXPECT_EQ(gScreen.backMapping[5], 0);
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.depthBuffer[i], 0xFFFF);
}

TEST_F(OpenGLRainbowsTest, FrameEndDrawsTheBackgroundPicture) {
    imagetest::TempFolder folder;
    imagetest::BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.rows = {0, 0, 255, 255, 0, 0, 0, 0};  // red, blue
    const std::string path = folder.Write("back.bmp", imagetest::MakeBmp(s));
    ASSERT_EQ(device().LoadVirtualScreen(0, path.c_str()), 1);
    device().PresentFrame();
    EXPECT_EQ(gScreen.backMapping[0], 0xF800);
    EXPECT_EQ(gScreen.backMapping[1], 0x001F);
    EXPECT_EQ(gScreen.backMapping[2], 0);
    // A failed load keeps the old picture.
    EXPECT_EQ(device().LoadVirtualScreen(0, (folder.path() + "/none.png").c_str()), 0);
    EXPECT_EQ(device().virtualScreens[0].width, 2);
}

TEST_F(OpenGLRainbowsTest, SpriteSlotsRecordTheirSizesAndEmptyOnFailure) {
    imagetest::TempFolder folder;
    imagetest::BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.rows.assign(24, 0);
    s.rows[2] = 255;
    s.rows[0] = 128;  // bottom-left pixel: the default transparent colour
    const std::string path = folder.Write("sprite.bmp", imagetest::MakeBmp(s));
    OpenGLRainbows& d = device();
    d.spriteInfo[7].frameWidth = 4;
    ASSERT_EQ(d.LoadSpriteFile(7, path.c_str(), 0x8000FF), 1);
    EXPECT_EQ(d.spriteInfo[7].imageWidth, 3);
    EXPECT_EQ(d.spriteInfo[7].textureHeight, 2);
    EXPECT_EQ(d.sprites[7].hasKeyPixels, 1);
    d.DrawSprite(7, 10.9f, 0.0f);
    EXPECT_EQ(Back(10, 1), 0);  // transparent
    EXPECT_EQ(Back(11, 1), 0);
    EXPECT_EQ(d.LoadSpriteFile(7, (folder.path() + "/none.bmp").c_str(), 0x8000FF), 0);
    EXPECT_EQ(d.sprites[7].pixels, nullptr);
    EXPECT_EQ(d.spriteInfo[7].textureWidth, -1);
    EXPECT_EQ(d.spriteInfo[7].imageWidth, 0);
    EXPECT_EQ(d.spriteInfo[7].frameWidth, 4);  // the frame size stays
    EXPECT_EQ(d.LoadSpriteFile(70000, path.c_str(), 0), 0);
    EXPECT_EQ(d.LoadSpriteFile(-1, path.c_str(), 0), 0);
}

// SpriteInfo holds sizes in 16 bits: a picture with a longer side is refused at load with the
// sprite load's failure line and leaves the slot empty, instead of recording a wrapped size.
TEST_F(OpenGLRainbowsTest, PicturesLargerThanTheSpriteRecordAreRefused) {
    imagetest::TempFolder folder;
    const struct {
        int32_t width, height;
        bool loads;
    } cases[] = {{32767, 1, true}, {1, 32767, true}, {32768, 1, false}, {1, 32768, false},
                 {40000, 1, false}, {1, 40000, false}};
    OpenGLRainbows& d = device();
    for (const auto& c : cases) {
        imagetest::BmpSpec s;
        s.width = c.width;
        s.height = c.height;
        s.rows.assign(static_cast<size_t>((3 * c.width + 3) / 4 * 4) * c.height, 0x40);
        const std::string path = folder.Write("wide.bmp", imagetest::MakeBmp(s));
        testing::internal::CaptureStdout();
        const int loaded = d.LoadSpriteFile(9, path.c_str(), 0x8000FF);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        if (c.loads) {
            EXPECT_EQ(loaded, 1) << what;
            EXPECT_EQ(out, "") << what;
            EXPECT_EQ(d.spriteInfo[9].imageWidth, c.width) << what;
            EXPECT_EQ(d.spriteInfo[9].imageHeight, c.height) << what;
            EXPECT_EQ(d.spriteInfo[9].textureWidth, c.width) << what;
            EXPECT_EQ(d.sprites[9].width, c.width) << what;
        } else {
            EXPECT_EQ(loaded, 0) << what;
            EXPECT_EQ(out, "LOADSPRITE: failed to open file: " + path + "\n") << what;
            EXPECT_EQ(d.sprites[9].pixels, nullptr) << what;
            EXPECT_EQ(d.sprites[9].width, 0) << what;
            EXPECT_EQ(d.spriteInfo[9].imageWidth, 0) << what;
            EXPECT_EQ(d.spriteInfo[9].textureWidth, -1) << what;
        }
    }
    d.FreeSprite(9);
}

TEST_F(OpenGLRainbowsTest, ColourKeySetterSetsBothKeys) {
    device().SetColorKey(0x123456);
    EXPECT_EQ(device().transparentColour, 0x123456u);
    EXPECT_EQ(device().fontColourKey, 0x123456u);
    device().SetColorKey(0x8000FF);
    device().fontColourKey = 0;
}

// The platform hooks that the command wrappers call exist and leave the screen as it is.
TEST_F(OpenGLRainbowsTest, PlatformHooksDrawNothing) {
    DecodedImage picture;
    gfxtest::Paint(picture, {"RR"}, {{'R', 255, 0, 0}});
    device().sprites[12].LoadFromImage(picture, 0, nullptr);
    device().InstallBuiltinFont(3);
    device().Draw3DText(3, "AB", 10, 10, 0, 1);
    device().DrawSpriteWithCulling(12, 10, 10, 0, 1);
    device().ChangeScreenMode(320, 240, 0, 1);
    device().IgnoreSetting(1);
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(gScreen.backMapping[i], 0) << i;
    device().FreeSprite(12);
}

TEST_F(OpenGLRainbowsTest, DestructionReturnsEveryPictureToUpperMemory) {
    OpenGLRainbows* second = new OpenGLRainbows();
    EXPECT_EQ(second->spriteInfo[123].textureWidth, -1);
    EXPECT_EQ(second->spriteInfo[123].imageWidth, 0);
    EXPECT_EQ(second->currentTarget, -1);
    EXPECT_EQ(second->transparentColour, 0x8000FFu);
    DecodedImage picture;
    gfxtest::Paint(picture, {"RR"}, {{'R', 255, 0, 0}});
    second->sprites[9].LoadFromImage(picture, 0, nullptr);
    second->virtualScreens[3].LoadFromImage(picture, 0, nullptr);
    second->InstallBuiltinFont(31);
    const void* sprite = second->sprites[9].pixels;
    const void* screen = second->virtualScreens[3].pixels;
    const void* glyph = second->fonts[31].glyphs['A'].pixels;
    ASSERT_GT(GetUpperSize(sprite), 0);
    ASSERT_GT(GetUpperSize(glyph), 0);
    delete second;
    gOpenGLRainbows = &device();
    device().SetDrawArea(0, 0, 0, 0);
    EXPECT_EQ(GetUpperSize(sprite), 0);
    EXPECT_EQ(GetUpperSize(screen), 0);
    EXPECT_EQ(GetUpperSize(glyph), 0);
}
