// The headless front end on a device of its own: the frame log with CRCs, PNG snapshots from the
// script and every Nth frame, a failed expectation and the watchdog ending the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <sstream>
#include <string>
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

    Settings WithScript(const std::string& script) {
        std::ofstream(dir_ + "/script.txt") << script;
        Settings s;
        s.frontEnd = FrontEndKind::kHeadless;
        s.script = dir_ + "/script.txt";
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

TEST_F(HeadlessFrontEndTest, BadScriptIsReportedAndIgnored) {
    Device device(WithScript("press A\nfly away\n"), true);
    Present(device, kFrameBuffer0Phys, 0);
    EXPECT_EQ(device.ReadButtonWord(), 0u);
    EXPECT_NE(Log().find("script.txt: line 2: unknown command \"fly\"; running without one"), std::string::npos);
}

using HeadlessFrontEndDeathTest = HeadlessFrontEndTest;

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

}  // namespace
}  // namespace vgp2x
