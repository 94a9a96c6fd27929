// The OS-call facade on the process's device (headless, defaults): device files, mappings,
// refused insmod and menu exec, pass-through of ordinary files, and virtual time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/os_calls.h"

namespace vgp2x {
namespace {

// The suite configures the process-wide Device once, and every test reaches it through
// Device::Get.
class OsCallsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Settings s;
        s.frontEnd = FrontEndKind::kHeadless;
        s.logPath = "/dev/null";
        Device::Configure(s);  // false when an earlier test made it already; it is headless too
    }
    Device& device() { return Device::Get(); }
};

struct PathCase {
    const char* path;
    bool opens;
};

TEST_F(OsCallsTest, DevicePathsOfTheDefaultF200) {
    // The default F200 opens these device paths; any other path fails with ENOENT. Stat must agree
    // with Open for each path.
    const PathCase cases[] = {
        {"/dev/mem", true},          {"/dev/mmuhack", true},   {"/dev/GPIO", true},
        {"/dev/touchscreen/wm97xx", true}, {"/dev/hda", false}, {"/etc/pointercal", false},
    };
    for (const PathCase& c : cases) {
        // Cleared so the ENOENT check sees only this Open's error.
        errno = 0;
        const int fd = Open(c.path, O_RDWR);
        EXPECT_EQ(fd >= 0, c.opens) << c.path;
        if (fd >= 0) {
            EXPECT_EQ(Close(fd), 0) << c.path;
        } else {
            EXPECT_EQ(errno, ENOENT) << c.path;
        }
        struct stat st;
        EXPECT_EQ(Stat(c.path, &st) == 0, c.opens) << c.path;
    }
}

TEST_F(OsCallsTest, ButtonWordIsFourBytesAndNeverBlocks) {
    // Each read returns the word last given to SetButtons, so no reopen is needed. Exactly 4 bytes
    // are answered, and a shorter buffer gets -1.
    const int fd = Open("/dev/GPIO", O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    device().SetButtons(kButtonA | kButtonVolUp);
    uint32_t word = 0;
    EXPECT_EQ(Read(fd, &word, 4), 4);
    EXPECT_EQ(word, kButtonA | kButtonVolUp);
    device().SetButtons(0);
    EXPECT_EQ(Read(fd, &word, 4), 4);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(Read(fd, &word, 2), -1) << "a short read is refused";
    Close(fd);
}

TEST_F(OsCallsTest, TouchEventsCarryTheStylusInRawUnitsOfTheDefaultCalibration) {
    // Each event is 16 bytes. The test runs rawX and rawY back through the default calibration
    // formula and must get the screen point 261,117 again; lifting the stylus gives pressure 0.
    const int fd = Open("/dev/touchscreen/wm97xx", O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    TouchEvent e{};
    device().SetStylus(true, 261, 117);
    ASSERT_EQ(Read(fd, &e, sizeof e), 16);
    EXPECT_GT(e.pressure, 0);
    EXPECT_EQ((6203 * int(e.rawX) - 1501397) >> 16, 261);
    EXPECT_EQ((-4200 * int(e.rawY) + 16132680) >> 16, 117);
    device().SetStylus(false, 0, 0);
    ASSERT_EQ(Read(fd, &e, sizeof e), 16);
    EXPECT_EQ(e.pressure, 0);
    Close(fd);
}

struct MapCase {
    const char* name;
    off_t physical;
    size_t length;
    bool maps;
};

TEST_F(OsCallsTest, MemoryMappingsAliasUpperMemoryAndRefuseEverythingElse) {
    const int fd = Open("/dev/mem", O_RDWR);
    ASSERT_GE(fd, 0);
    // Upper memory spans 0x2000000 up to 0x4000000. "Below" starts at 0x1FFF000, before that
    // range; "past its end" reaches 0x3FFF000 + 0x2000 = 0x4001000, beyond it.
    const MapCase cases[] = {
        {"all upper memory", 0x2000000, 0x2000000, true},
        {"first frame buffer", 0x3101000, 153600, true},
        {"below upper memory", 0x1FFF000, 0x2000, false},
        {"past its end", 0x3FFF000, 0x2000, false},
        {"register block as memory", 0xC0000000, 0x10000, false},
    };
    for (const MapCase& c : cases) {
        void* p = Mmap(nullptr, c.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, c.physical);
        EXPECT_EQ(p != MAP_FAILED, c.maps) << c.name;
    }
    uint8_t* all = static_cast<uint8_t*>(Mmap(nullptr, 0x2000000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x2000000));
    uint8_t* frame = static_cast<uint8_t*>(Mmap(nullptr, 153600, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0x3101000));
    frame[10] = 0x5A;
    // The byte at offset 10 of the frame buffer is offset 0x3101000 - 0x2000000 + 10 into the
    // whole mapping.
    EXPECT_EQ(all[0x3101000 - 0x2000000 + 10], 0x5A) << "the frame buffer aliases upper memory";
    // MapRegisters hands back the device's own register blocks. A length one byte too long, or an
    // address that is no block, gives nullptr.
    EXPECT_EQ(MapRegisters(fd, kIoRegsPhys, kIoRegsSize), &device().ioRegisters());
    EXPECT_EQ(MapRegisters(fd, kBlitterRegsPhys, kBlitterRegsSize), &device().blitterRegisters());
    EXPECT_EQ(MapRegisters(fd, kIoRegsPhys, kIoRegsSize + 1), nullptr);
    EXPECT_EQ(MapRegisters(fd, 0xC0001000, 0x100), nullptr);
    Close(fd);
    const int gpio = Open("/dev/GPIO", O_RDWR);
    EXPECT_EQ(MapRegisters(gpio, kIoRegsPhys, kIoRegsSize), nullptr) << "only /dev/mem maps registers";
    Close(gpio);
}

TEST_F(OsCallsTest, InsmodAndTheMenuAreRefused) {
    // Each menu name, bare or with a full path, fails with -1 and ENOENT.
    EXPECT_NE(System("/sbin/insmod mmuhack.o"), 0);
    const char* menus[][2] = {{"gp2xmenu.pge", "gp2xmenu.gpe"}, {"gp2xmenu.pgu", "gp2xmenu.gpu"},
                              {"gp2xmenu", "gp2xmenu"}, {"/usr/gp2x/gp2xmenu", "gp2xmenu"}};
    for (const auto& m : menus) {
        errno = 0;
        EXPECT_EQ(Execl(m[0], m[1]), -1) << m[0];
        EXPECT_EQ(errno, ENOENT) << m[0];
    }
}

TEST_F(OsCallsTest, OrdinaryFilesPassThrough) {
    // An ordinary temporary file: Write, Close, Open, Read and Fopen all reach the real file.
    char path[] = "/tmp/vgp2x-os-calls-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Write(fd, "abc", 3), 3);
    ASSERT_EQ(Close(fd), 0);
    const int again = Open(path, O_RDONLY);
    ASSERT_GE(again, 0);
    char text[4] = {};
    EXPECT_EQ(Read(again, text, 3), 3);
    EXPECT_STREQ(text, "abc");
    Close(again);
    FILE* f = Fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    unlink(path);
}

TEST_F(OsCallsTest, SleepsAndReadsMoveVirtualTimeExactly) {
    timeval before{}, after{};
    GetTimeOfDay(&before);
    const timespec fiveMicros{0, 5000};
    // 5000 ns is 5 us, plus the 1000 us sleep and 1 us for the second read, which gives 1006.
    NanoSleep(&fiveMicros, nullptr);
    USleep(1000);
    GetTimeOfDay(&after);
    const int64_t elapsed = (after.tv_sec - before.tv_sec) * 1000000 + (after.tv_usec - before.tv_usec);
    EXPECT_EQ(elapsed, 5 + 1000 + 1) << "sleeps plus one microsecond for the second read";
    EXPECT_GE(before.tv_sec, 1262304000) << "virtual time starts in 2010";
    const uint32_t t0 = GetTicks();
    USleep(32000);
    // 32000 us is 32 ticks, so ticks count milliseconds of virtual time.
    EXPECT_EQ(GetTicks() - t0, 32u);
}

}  // namespace
}  // namespace vgp2x
