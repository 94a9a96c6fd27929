// The whole program, run headless as a player would start it and left with the quit
// combination a few frames later: its start-up and end traces on standard output, exit status 0
// after a normal end, and the frames it presented (saved by the virtual GP2X as PNG snapshots):
// a black first frame, then "Loading..." centred in the built-in font, white letters with their
// dark outline.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "boxhop_run.h"
#include "engine/gfx2d/decoded_image.h"

namespace {

struct ProgramRun {
    std::string out;
    int status = -1;
};

class StartupRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = BuildFolder() + "/game/boxhop";
        ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_;
        char pattern[] = "/tmp/quorbel-startup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        snapshots_ = pattern;
        script_ = snapshots_ + "/quit.script";
        FILE* script = std::fopen(script_.c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fputs("wait 3\nquit\n", script);  // the open, the first frame, "Loading..."
        std::fclose(script);
    }
    void TearDown() override { std::system(("rm -rf '" + snapshots_ + "'").c_str()); }

    ProgramRun Start(const std::string& arguments) {
        const std::string command = "env " + DeviceSettingsUnset() +
                                    "VGP2X_MODE=headless VGP2X_LOG=/dev/null VGP2X_SNAPSHOT_EVERY=1 VGP2X_SNAPSHOT_DIR='" +
                                    snapshots_ + "' VGP2X_SCRIPT='" + script_ + "' '" + program_ + "' " + arguments + " 2>/dev/null";
        ProgramRun run;
        run.status = RunCommand(command, run.out);
        return run;
    }
    std::string Snapshot(int frame) const {
        char name[40];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
        return snapshots_ + name;
    }

    std::string program_;
    std::string snapshots_;
    std::string script_;
};

// Lines of text in order, each found after the one before.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "\"" << piece << "\" after byte " << at << " of\n" << text;
        at = found + piece.size();
    }
}

uint16_t Pixel565(const DecodedImage& image, int x, int y) {
    const uint8_t* p = image.PixelAt(x, y);
    return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

}  // namespace

TEST_F(StartupRunTest, PrintsTheStartAndEndTracesAndExitsZero) {
    const ProgramRun run = Start("--level 3");
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string folder = program_.substr(0, program_.rfind('/'));
    ExpectInOrder(run.out, {"Got /dev/mem at 0x", "Got blitter at: 0x", "BackBuffer is 0x", " (virtual)\n",
                            "get pid\n", "read link\n", "exepath via /proc/ = " + program_ + "\n",
                            "chdir(\"" + folder + "\") = 1\n", "Init OK\n",
                            // the end
                            "shutdown\n", "get pid\n", "read link\n", "chdir(\"" + folder + "\") = 1\n",
                            "chdir(\"/usr/gp2x\") = ", "exit\n",
                            // the second run, as the process's exit handler
                            "shutdown\n", "get pid\n", "exit\n", "Cleaning up..."});
}

TEST_F(StartupRunTest, ShowsLoadingCentredInTheBuiltinFont) {
    ASSERT_EQ(Start("").status, 0);
    DecodedImage first, loading, expectedSheet;
    ASSERT_EQ(first.DecodePngFile(Snapshot(2).c_str(), kNoColourKey), 1);
    ASSERT_EQ(loading.DecodePngFile(Snapshot(3).c_str(), kNoColourKey), 1);
    ASSERT_EQ(loading.width, 320);
    ASSERT_EQ(loading.height, 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel565(first, x, y), 0) << x << "," << y;
    }

    // What "Loading..." must look like: 10 glyphs of 8 x 8 from (120, 116), transparent glyph
    // pixels leaving the black frame.
    expectedSheet.MakeBuiltinFontSheet();
    const std::string text = "Loading...";
    int letterPixels = 0, outlinePixels = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint16_t want = 0;
            const int cx = x - 120, cy = y - 116;
            if (cx >= 0 && cx < 80 && cy >= 0 && cy < 8) {
                const unsigned char code = static_cast<unsigned char>(text[cx / 8]);
                const uint8_t* p = expectedSheet.PixelAt((code % 16) * 8 + cx % 8, (code / 16) * 8 + cy);
                if (p[3] != 0) want = Pixel565(expectedSheet, (code % 16) * 8 + cx % 8, (code / 16) * 8 + cy);
            }
            ASSERT_EQ(Pixel565(loading, x, y), want) << x << "," << y;
            letterPixels += want == 0xFFFF;
            outlinePixels += want == 0x0841;
        }
    }
    EXPECT_GT(letterPixels, 50);
    EXPECT_GT(outlinePixels, 100);
}
