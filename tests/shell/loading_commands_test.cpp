// The loading commands: their exact lines, slots emptied before loading, the resolved path
// handed back in the caller's string (also when it is longer than 256 characters), fonts
// falling back to the built-in one, animations, and the cross-faded background.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/commands/graphics_commands.h"
#include "shell/loading_commands.h"
#include "engine/gfx2d/device_2d_fixture.h"
#include "engine/gfx2d/image_file_builder.h"
#include "engine/input/input_device.h"
#include "engine/settings/engine_settings.h"
#include "platform/vgp2x/device.h"
#include "runtime/string/basic_string.h"

namespace {

using gfx2dtest::Device2DTest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A 24-bit BMP of w x h pixels all of one colour (red, green, blue).
imagetest::Bytes SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    imagetest::BmpSpec spec;
    spec.width = w;
    spec.height = h;
    const int row = (3 * w + 3) / 4 * 4;
    spec.rows.assign(static_cast<size_t>(row) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            spec.rows[y * row + 3 * x] = b;
            spec.rows[y * row + 3 * x + 1] = g;
            spec.rows[y * row + 3 * x + 2] = r;
        }
    }
    return imagetest::MakeBmp(spec);
}

// The lines of a captured output that are the loaders' own (the name resolution may add its
// own trace lines around them).
std::string LoaderLines(const std::string& out) {
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line == "Loadbmp" || line == "Shoeboxing" || line == "OK?" || line == "failed" ||
            line.rfind("LOADSPRITE", 0) == 0) {
            kept += line + "\n";
        }
        start = end + 1;
    }
    return kept;
}

class LoadingCommandTest : public Device2DTest {
protected:
    void SetUp() override {
        Device2DTest::SetUp();
        sprite_ = folder_.Write("sprite.bmp", SolidBmp(6, 4, 255, 0, 0));
        sheet_ = folder_.Write("sheet.bmp", SolidBmp(32, 16, 0, 255, 0));
        font_ = folder_.Write("font.bmp", SolidBmp(128, 128, 255, 255, 255));
        background_ = folder_.Write("back.bmp", SolidBmp(320, 240, 0, 0, 255));
        missing_ = folder_.path() + "/missing.bmp";
    }

    imagetest::TempFolder folder_;
    std::string sprite_, sheet_, font_, background_, missing_;
};

TEST_F(LoadingCommandTest, LoadbmpPrintsItsLinesAndDrawsOrClearsTheBackground) {
    BasicString good(background_.c_str());
    CaptureStdout();
    Loadbmp(good);
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "Loadbmp\nShoeboxing\nOK?\n");
    EXPECT_EQ(dev().virtualScreens[0].width, 320);
    EXPECT_EQ(Back(100, 100), 0x001F);
    EXPECT_STREQ(good.CStr(), background_.c_str());

    BasicString missing(missing_.c_str());
    CaptureStdout();
    Loadbmp(missing);
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "Loadbmp\nShoeboxing\nfailed\n");
    EXPECT_EQ(dev().virtualScreens[0].pixels, nullptr);
    EXPECT_EQ(Back(100, 100), 0);

    // A file that is there but no picture: "OK?", then no background either.
    const std::string junk = folder_.Write("junk.bmp", imagetest::Bytes{'n', 'o'});
    BasicString bad(junk.c_str());
    Loadbmp(good);
    CaptureStdout();
    Loadbmp(bad);
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "Loadbmp\nShoeboxing\nOK?\n");
    EXPECT_EQ(dev().virtualScreens[0].pixels, nullptr);
    EXPECT_EQ(Back(100, 100), 0);
}

TEST_F(LoadingCommandTest, LoadspriteEmptiesTheSlotFirstAndReportsMissingFiles) {
    BasicString name(sprite_.c_str());
    LOADSPRITE(name, 5);
    double w = 0, h = 0;
    GetSpriteSize(5, w, h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(dev().sprites[5].pixels[0], 0xF800);

    BasicString missing(missing_.c_str());
    CaptureStdout();
    LOADSPRITE(missing, 5);
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "LOADSPRITE: failed to open file: " + missing_ + "\n");
    GetSpriteSize(5, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(dev().sprites[5].pixels, nullptr);

    // The default-key form is silent.
    CaptureStdout();
    LoadSpriteDefaultKey(missing, 6);
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "");
    LOADSPRITE(name, 70000);  // a slot past the slots loads nothing
}

// A picture too wide for the sprite record is refused with the load's failure line; a file no
// decoder takes leaves the slot empty as before. Neither adds anything of libpng's.
TEST_F(LoadingCommandTest, LoadspriteRefusesPicturesTooLargeForTheSpriteRecord) {
    BasicString name(sprite_.c_str());
    LOADSPRITE(name, 5);
    const std::string wide = folder_.Write("wide.bmp", SolidBmp(40000, 1, 0, 0, 255));
    BasicString wideName(wide.c_str());
    CaptureStdout();
    testing::internal::CaptureStderr();
    LOADSPRITE(wideName, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "LOADSPRITE: failed to open file: " + wide + "\n");
    double w = -1, h = -1;
    GetSpriteSize(5, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(dev().spriteInfo[5].imageWidth, 0);

    imagetest::BmpSpec sixteenBits;
    sixteenBits.bitCount = 16;
    sixteenBits.rows.assign(4, 0);
    const std::string refused = folder_.Write("sixteen.bmp", imagetest::MakeBmp(sixteenBits));
    BasicString refusedName(refused.c_str());
    LOADSPRITE(name, 5);
    CaptureStdout();
    testing::internal::CaptureStderr();
    LOADSPRITE(refusedName, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LoaderLines(GetCapturedStdout()), "");
    EXPECT_EQ(dev().sprites[5].pixels, nullptr);
}

TEST_F(LoadingCommandTest, SpritesTakeTheTransparentColourAsKey) {
    const std::string keyed = folder_.Write("keyed.bmp", SolidBmp(2, 2, 255, 0, 128));
    BasicString name(keyed.c_str());
    SetTransparentColour(0x8000FF);
    LOADSPRITE(name, 7);
    EXPECT_EQ(dev().sprites[7].hasKeyPixels, 1);
    name = keyed.c_str();
    SetTransparentColour(0);
    LOADSPRITE(name, 7);
    EXPECT_EQ(dev().sprites[7].hasKeyPixels, 0);
    name = keyed.c_str();
    LoadSpriteDefaultKey(name, 7);  // always 0x8000FF
    EXPECT_EQ(dev().sprites[7].hasKeyPixels, 1);
}

TEST_F(LoadingCommandTest, AnimationsGetTheirFrameSizeOnlyWhenLoaded) {
    dev().SetSpriteFrameSize(8, 0, 0);
    BasicString missing(missing_.c_str());
    CaptureStdout();
    LoadAnimation(missing, 8, 16, 16);
    GetCapturedStdout();
    EXPECT_EQ(dev().spriteInfo[8].frameWidth, 0);

    const BasicString sheet(sheet_.c_str());
    LoadAnimation(sheet, 8, 16, 16);
    EXPECT_EQ(dev().spriteInfo[8].frameWidth, 16);
    EXPECT_EQ(dev().spriteInfo[8].frameHeight, 16);
    EXPECT_STREQ(sheet.CStr(), sheet_.c_str());
}

TEST_F(LoadingCommandTest, FontsClampTheirSlotAndFallBackToTheBuiltInFont) {
    BasicString name(font_.c_str());
    LoadFont(name, 99);
    EXPECT_EQ(gCurrentFont, 31);
    EXPECT_EQ(dev().fonts[31].glyphWidth, 8);
    EXPECT_EQ(dev().fonts[31].glyphHeight, 16);  // 128 x 128 sheet: 128 glyphs of 8 x 16

    BasicString missing(missing_.c_str());
    LoadFont(missing, 99);
    EXPECT_EQ(gCurrentFont, 31);
    EXPECT_EQ(dev().fonts[31].glyphHeight, 8);  // the built-in 8 x 8 font

    BasicString empty("");
    LoadFont(name, 2);
    LoadFont(empty, 2);
    EXPECT_EQ(gCurrentFont, 2);
    EXPECT_EQ(dev().fonts[2].glyphHeight, 8);
    LoadFont(empty, -4);
    EXPECT_EQ(gCurrentFont, 0);
    EXPECT_EQ(dev().fonts[0].glyphWidth, 8);
}

TEST_F(LoadingCommandTest, ResolvedNamesLongerThan256CharactersFit) {
    // A real file whose path is over 300 characters long.
    std::string dir = folder_.path();
    std::vector<std::string> made;
    while (dir.size() < 300) {
        dir += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        made.push_back(dir);
    }
    const std::string path = dir + "/long.bmp";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const imagetest::Bytes bytes = SolidBmp(3, 3, 0, 255, 0);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    BasicString name(path.c_str());
    LOADSPRITE(name, 9);
    EXPECT_EQ(dev().sprites[9].width, 3);
    EXPECT_STREQ(name.CStr(), path.c_str());
    std::remove(path.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
}

TEST_F(LoadingCommandTest, FadedBackgroundEndsOnTheNewPicture) {
    if (!gInput) gInput = new InputDevice();  // the frame step reads the buttons
    BasicString missing(missing_.c_str());
    const uint64_t before = vgp2x::Device::Get().framesPresented();
    LoadBackgroundFaded(missing);  // nothing to load: returns at once
    EXPECT_EQ(vgp2x::Device::Get().framesPresented(), before);

    ClearScreen(0x07E0);
    BasicString name(background_.c_str());
    CaptureStdout();
    LoadBackgroundFaded(name);
    GetCapturedStdout();
    const uint64_t frames = vgp2x::Device::Get().framesPresented() - before;
    EXPECT_GE(frames, 80u);  // 1.5 s of fading at 60 frames a second, then one more
    EXPECT_LE(frames, 100u);
    EXPECT_EQ(dev().virtualScreens[0].width, 320);
    EXPECT_EQ(dev().virtualScreens[1].pixels, nullptr);
    EXPECT_EQ(dev().virtualScreens[2].pixels, nullptr);
    EXPECT_EQ(gScreen.blendLevel, 0);
    EXPECT_EQ(Back(10, 10), 0x001F);  // every new frame starts on the background
    ClearBackBuffer();
    EXPECT_EQ(dev().virtualScreens[0].pixels, nullptr);
}

}  // namespace
