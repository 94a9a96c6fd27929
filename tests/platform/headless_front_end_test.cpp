// The headless front end on a device of its own: the frame log with CRCs, PNG snapshots from the
// script and every Nth frame (through the replacing save), the script's model line, a script that
// cannot be used, a failed expectation and the watchdog ending the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/frame_image.h"
#include "platform/vgp2x/hardware.h"

namespace vgp2x {
namespace {

namespace fs = std::filesystem;

class HeadlessFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vgp2x-headless-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    Settings WithScript(const std::string& script, const std::string& name = "script.txt") {
        std::ofstream(dir_ + "/" + name) << script;
        Settings s;
        s.frontEnd = FrontEndKind::kHeadless;
        s.script = dir_ + "/" + name;
        s.snapshotDir = dir_;
        s.logPath = dir_ + "/device.log";
        s.logFrames = true;
        return s;
    }

    // Fills the frame buffer at physical address with colour and latches it.
    static void Present(Device& device, uint32_t physical, uint16_t colour) {
        uint16_t* frame = reinterpret_cast<uint16_t*>(device.PhysicalToHost(physical, kFrameBytes));
        for (uint32_t i = 0; i < kFrameWidth * kFrameHeight; ++i) frame[i] = colour;
        device.ioRegisters().Write16(kRegDisplayAddrLow, static_cast<uint16_t>(physical));
        device.ioRegisters().Write16(kRegDisplayAddrHigh, static_cast<uint16_t>(physical >> 16));
    }

    std::string Log() {
        std::ifstream in(dir_ + "/device.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir_;
};

// Reads a PNG back as 8-bit RGB.
std::vector<uint8_t> ReadPng(const std::string& path, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

// The script's keys and stylus reach reads as the window's do: a tap no read looked at while it
// was down is found by the next look at its own button, once; a look at another button leaves
// it. A click is found by the next touch read, once.
TEST_F(HeadlessFrontEndTest, AScriptedTapOrClickIsKeptForTheNextReadOfIt) {
    Device device(WithScript("touch 10 10\nuntouch\ntap A\n"), true);
    Present(device, kFrameBuffer0Phys, 0);  // clicked and pressed
    Present(device, kFrameBuffer0Phys, 0);  // released
    device.LookAtButtons(kButtonB);
    EXPECT_EQ(device.ReadButtonWord(), 0u);
    device.WatchButtons();
    EXPECT_EQ(device.ReadButtonWord(), kButtonA);
    device.LookAtButtons(kButtonA);
    EXPECT_EQ(device.ReadButtonWord(), kButtonA);
    EXPECT_EQ(device.ReadButtonWord(), 0u);

    TouchEvent touch{};
    device.ReadTouchEvent(reinterpret_cast<uint8_t*>(&touch));
    EXPECT_NE(touch.pressure, 0);
    device.ReadTouchEvent(reinterpret_cast<uint8_t*>(&touch));
    EXPECT_EQ(touch.pressure, 0);
}

TEST_F(HeadlessFrontEndTest, FramesAreLoggedWithTheirCrcAndSnapshotsAreSaved) {
    Device device(WithScript("wait 1\nsnapshot red.png\nexpect 5 5 0xF800\n"), true);
    Present(device, kFrameBuffer0Phys, 0x001F);
    Present(device, kFrameBuffer1Phys, 0xF800);
    const std::string log = Log();
    const uint16_t* shown = device.ShownFrame();
    char line[64];
    std::snprintf(line, sizeof line, "crc=%08x", FrameCrc(shown));
    EXPECT_NE(log.find("vgp2x: frame 1 t=0.000000 crc="), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("vgp2x: frame 2 t=0.000000 ") + line), std::string::npos) << log;
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> png = ReadPng(dir_ + "/red.png", &w, &h);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(w, kFrameWidth);
    EXPECT_EQ(h, kFrameHeight);
    EXPECT_EQ(png[0], 255);
    EXPECT_EQ(png[1], 0);
    EXPECT_EQ(png[2], 0);
}

TEST_F(HeadlessFrontEndTest, EveryNthFrameIsSaved) {
    Settings s = WithScript("");
    s.snapshotEvery = 2;
    Device device(s, true);
    for (int i = 0; i < 5; ++i) Present(device, i % 2 ? kFrameBuffer1Phys : kFrameBuffer0Phys, 0x07E0);
    EXPECT_FALSE(fs::exists(dir_ + "/frame-000001.png"));
    EXPECT_TRUE(fs::exists(dir_ + "/frame-000002.png"));
    EXPECT_TRUE(fs::exists(dir_ + "/frame-000004.png"));
    EXPECT_FALSE(fs::exists(dir_ + "/frame-000005.png"));
}

TEST_F(HeadlessFrontEndTest, ScriptButtonsReachTheButtonWord) {
    Device device(WithScript("press START\nwait 1\nrelease START\npress A\n"), true);
    Present(device, kFrameBuffer0Phys, 0);
    EXPECT_EQ(device.ReadButtonWord(), kButtonStart);
    Present(device, kFrameBuffer0Phys, 0);
    EXPECT_EQ(device.ReadButtonWord(), kButtonA);
}

// The engine blocks in a wait: it sleeps 10 ms between touch-screen reads and presents nothing.
TEST_F(HeadlessFrontEndTest, ScriptSleepKeepsTheStylusDownForDeviceTimeWhileTheEngineBlocks) {
    Device device(WithScript("touch 100 50\nsleep 45\nuntouch\n"), true);
    Present(device, kFrameBuffer0Phys, 0);
    uint8_t event[16];
    int downReads = 0;
    for (int read = 0; read < 10; ++read) {
        device.ReadTouchEvent(event);
        if (device.stylusDown()) ++downReads;
        device.Sleep(10000);
    }
    EXPECT_EQ(downReads, 5) << "reads at 0, 10, 20, 30 and 40 ms see the touch; the one at 50 ms does not";
    EXPECT_FALSE(device.stylusDown());
}

// A snapshot replaces the old file by a rename, never writing into it: a run ended mid-write
// cannot leave a cut-short frame, and a hard link to the old frame keeps the old frame.
TEST_F(HeadlessFrontEndTest, SnapshotReplacesTheOldFileInsteadOfWritingIntoIt) {
    std::ofstream(dir_ + "/shot.png") << "the old frame";
    ASSERT_EQ(link((dir_ + "/shot.png").c_str(), (dir_ + "/kept.png").c_str()), 0);
    Device device(WithScript("snapshot shot.png\n"), true);
    Present(device, kFrameBuffer0Phys, 0xF800);
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(ReadPng(dir_ + "/shot.png", &w, &h).empty());
    std::ifstream kept(dir_ + "/kept.png");
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), "the old frame");
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".quorbel-save-"), std::string::npos) << "a temporary file is left";
    }
}

TEST_F(HeadlessFrontEndTest, ScriptModelLineChoosesTheModelUnlessTheSettingsDid) {
    Device device(WithScript("model F100\npress A\n"), true);
    EXPECT_FALSE(device.settings().touchScreen);
    EXPECT_NE(Log().find("vgp2x: model F100, as the input script names\n"), std::string::npos) << Log();
    Settings f100 = WithScript("model F100\n");
    f100.touchScreen = false;
    f100.modelChosen = true;
    Device agreeing(f100, true);
    EXPECT_FALSE(agreeing.settings().touchScreen);
}

using HeadlessFrontEndDeathTest = HeadlessFrontEndTest;

// A script that cannot be used ends the run at once with status 2, every wrong line named on
// standard error even when the log goes to a file.
TEST_F(HeadlessFrontEndDeathTest, UnusableScriptEndsTheRunWithStatusTwo) {
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    Settings model = WithScript("model F100\n", "f100.txt");
    model.modelChosen = true;
    const struct {
        const char* what;
        Settings settings;
        const char* message;
    } cases[] = {
        {"wrong lines", WithScript("press A\nfly away\nwait\n"),
         "script.txt: line 2: unknown command \"fly\"\n.*script.txt: line 3: expected: wait FRAMES\n"},
        {"another model", model, "f100.txt: line 1: the script plays on the F100, but VGP2X_MODEL names the F200\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(Device(c.settings, true), ::testing::ExitedWithCode(2),
                    std::string(c.message) + ".*the input script cannot be used; the run ends with status 2\n")
            << c.what;
    }
    std::ofstream(dir_ + "/big.txt") << std::string((1 << 20) + 1, '\n');
    for (const std::string& path : {dir_ + "/fifo", dir_ + "/missing.txt", std::string("/dev/zero"), dir_, dir_ + "/big.txt"}) {
        Settings s = WithScript("");
        s.script = path;
        EXPECT_EXIT(Device(s, true), ::testing::ExitedWithCode(2), "input script .* cannot be read: ") << path;
    }
}


// A snapshot the run asked for and did not get ends it with status 4, saying why on standard
// error: a missing folder, a file where the folder should be, nothing shown yet.
TEST_F(HeadlessFrontEndDeathTest, UnwritableSnapshotEndsTheRunWithStatusFour) {
    std::ofstream(dir_ + "/file") << "not a folder";
    const struct {
        const char* folder;
        bool present;  // a frame is shown before the snapshot
        std::string message;
    } cases[] = {
        {"/missing", true, "snapshot failed: " + dir_ + "/missing/shot.png: cannot be written \\(" + dir_ +
                               "/missing: No such file or directory\\); the run ends with status 4\n"},
        {"/file", true, "snapshot failed: " + dir_ + "/file/shot.png: cannot be written \\(" + dir_ +
                            "/file is not a folder\\); the run ends with status 4\n"},
        {"", false, "snapshot shot.png: nothing has been shown yet; the run ends with status 4\n"},
    };
    for (const auto& c : cases) {
        Settings s = WithScript("snapshot shot.png\n");
        s.snapshotDir = dir_ + c.folder;
        EXPECT_EXIT(
            {
                Device device(s, true);
                if (c.present) Present(device, kFrameBuffer0Phys, 0xF800);
                else device.ReadButtonWord();
                _exit(0);
            },
            ::testing::ExitedWithCode(4), c.message)
            << c.folder;
    }
}

TEST_F(HeadlessFrontEndDeathTest, FailedExpectationEndsTheRunWithStatusThree) {
    Settings s = WithScript("expect 0 0 0xFFFF\n");
    s.logPath.clear();
    EXPECT_EXIT(
        {
            Device device(s, true);
            Present(device, kFrameBuffer0Phys, 0x1234);
        },
        ::testing::ExitedWithCode(3), "expect failed at frame 1: line 1: expected pixel 0,0 to be 0xFFFF, it is 0x1234");
}

TEST_F(HeadlessFrontEndDeathTest, WatchdogEndsARunPastItsVirtualTimeLimit) {
    Settings s = WithScript("");
    s.logPath.clear();
    s.timeLimitSeconds = 0.5;
    EXPECT_EXIT(
        {
            Device device(s, true);
            for (;;) device.Sleep(5);  // a wait that would never end
        },
        ::testing::ExitedWithCode(124), "watchdog: the run passed its virtual time limit of 0.5 s");
}

TEST_F(HeadlessFrontEndDeathTest, WatchdogSaysWhatTheRunWaitedOn) {
    const struct {
        const char* script;  // nullptr: none
        const char* waiting;
    } cases[] = {
        {"wait 0\nwaitblock   # the title\n", "after 1 frames, waiting on script line 2: waitblock; ending it"},
        {"wait 0\n", "after 1 frames, after the script's last line \\(1\\); ending it"},
        {nullptr, "after 1 frames, with no input script; ending it"},
    };
    for (const auto& c : cases) {
        Settings s = WithScript(c.script ? c.script : "");
        if (!c.script) s.script.clear();
        s.logPath.clear();
        s.timeLimitSeconds = 0.5;
        EXPECT_EXIT(
            {
                Device device(s, true);
                Present(device, kFrameBuffer0Phys, 0);
                for (;;) device.Sleep(5);
            },
            ::testing::ExitedWithCode(124), c.waiting);
    }
}

}  // namespace
}  // namespace vgp2x
