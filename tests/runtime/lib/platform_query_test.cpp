// The platform query's keys and answers, the EEPROM transfer as the I2C controller sees it,
// and the identifier's fall-backs, with the device reached through fake links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/registers.h"
#include "runtime/lib/device_links.h"
#include "runtime/lib/platform_query.h"

namespace {

// The only offsets the fake bus answers; any other register reads as 0.
constexpr uint32_t kControl = 0x0D00, kStatus = 0x0D02, kOwnAddress = 0x0D04, kData = 0x0D06;

// An I2C controller with an EEPROM behind it: every write to control or status starts a transfer
// that the next control read reports done, until `answeredWaits` transfers have been reported.
class FakeI2cBus : public vgp2x::Registers {
public:
    std::string id;
    long answeredWaits = -1;  // -1: every transfer finishes
    std::vector<std::pair<uint32_t, uint16_t>> writes;
    long controlReads = 0;

    uint16_t Read16(uint32_t offset) override {
        // Data reads give the id's bytes in order with 0x55 in the high byte, so the code under
        // test has to keep only the low byte; past the end they read 0.
        if (offset == kData) return next_ < id.size() ? static_cast<unsigned char>(id[next_++]) | 0x5500 : 0;
        if (offset != kControl) return 0;
        ++controlReads;
        // A control read reports one finished transfer only while one is pending; once
        // answeredWaits reaches 0, every later wait sees nothing and must time out.
        if (!pending_ || answeredWaits == 0) return 0;
        pending_ = false;
        if (answeredWaits > 0) --answeredWaits;
        return 0x0010;
    }
    void Write16(uint32_t offset, uint16_t value) override {
        writes.emplace_back(offset, value);
        if (offset == kControl || offset == kStatus) pending_ = true;
    }
    uint32_t Read32(uint32_t) override { return 0; }
    void Write32(uint32_t, uint32_t) override {}

private:
    bool pending_ = false;
    size_t next_ = 0;
};

// The lambdas in FakeLinks capture nothing, so they reach the fakes through these globals.
FakeI2cBus* gBus = nullptr;
int gTouchFd = -1;
std::vector<unsigned> gSleeps;

struct FakeDrive {
    bool present = false;
    bool ioctlFails = false;
    std::string serial;
    int opens = 0, closes = 0;
    unsigned long request = 0;
} gDrive;

// Starts from the default links and replaces only the touch screen, the registers, the device
// calls and the sleep; the wall clock stays the default one.
DeviceLinks FakeLinks() {
    DeviceLinks links = DefaultDeviceLinks();
    links.touchDescriptor = [] { return gTouchFd; };
    links.ioRegisters = []() -> vgp2x::Registers* { return gBus; };
    links.openDevice = [](const char* path, int) {
        // Only "/dev/hda" opens, and only while a drive is present; it gets descriptor 42, which
        // the fake ioctl checks for.
        if (!gDrive.present || std::strcmp(path, "/dev/hda") != 0) return -1;
        ++gDrive.opens;
        return 42;
    };
    links.ioctlDevice = [](int fd, unsigned long request, void* block) {
        gDrive.request = request;
        if (fd != 42 || gDrive.ioctlFails) return -1;
        std::memset(block, 'x', 40);
        // The first 40 bytes are filler and the serial, with its terminator, is copied to offset
        // 40, which is where the code under test reads it.
        std::memcpy(static_cast<char*>(block) + 40, gDrive.serial.c_str(), gDrive.serial.size() + 1);
        return 0;
    };
    links.closeDevice = [](int) {
        ++gDrive.closes;
        return 0;
    };
    links.sleepMicroseconds = [](unsigned us) { gSleeps.push_back(us); };
    return links;
}

class PlatformQuery : public testing::Test {
protected:
    void SetUp() override {
        // The links and the fakes are global; each test starts with fresh fakes, and the saved
        // links are put back afterwards.
        saved_ = gDeviceLinks;
        gDeviceLinks = FakeLinks();
        gBus = nullptr;
        gTouchFd = -1;
        gSleeps.clear();
        gDrive = FakeDrive();
    }
    void TearDown() override {
        gDeviceLinks = saved_;
        gBus = nullptr;
    }
    static std::string Ask(const char* key) {
        BasicString k(key);
        return QueryPlatform(k).CStr();
    }

private:
    DeviceLinks saved_{};
};

TEST_F(PlatformQuery, KeysAreUpperCasedAndAnswered) {
    struct Case {
        const char* key;
        const char* upper;
        const char* answer;
    };
    // The key is upper-cased in place; an empty key answers "GP2X", any key beginning "GLEXT:"
    // answers "0", a trailing blank makes "ID" unknown, and bytes above 127 are left as they are.
    const Case cases[] = {
        {"", "", "GP2X"},
        {"glext:anything", "GLEXT:ANYTHING", "0"},
        {"GLEXT:", "GLEXT:", "0"},
        {"GLEXT", "GLEXT", "NO_DATA"},
        {"device", "DEVICE", "F100"},
        {"Id", "ID", "FA17ED"},
        {"ID ", "ID ", "NO_DATA"},
        {"platform", "PLATFORM", "NO_DATA"},
        {"m\xE4x-1", "M\xE4X-1", "NO_DATA"},
    };
    for (const Case& c : cases) {
        BasicString key(c.key);
        EXPECT_STREQ(QueryPlatform(key).CStr(), c.answer) << c.key;
        EXPECT_STREQ(key.CStr(), c.upper) << c.key;
    }
}

TEST_F(PlatformQuery, ModelFollowsTheTouchScreenDescriptor) {
    // Any touch descriptor of 0 or more means an F200; any negative one means an F100.
    const std::pair<int, const char*> cases[] = {{-1, "F100"}, {-22, "F100"}, {0, "F200"}, {7, "F200"}};
    for (const auto& [fd, model] : cases) {
        gTouchFd = fd;
        EXPECT_EQ(Ask("DEVICE"), model) << fd;
    }
}

vgp2x::Settings HeadlessDevice() {
    vgp2x::Settings settings;
    settings.frontEnd = vgp2x::FrontEndKind::kHeadless;
    settings.logPath = "/dev/null";
    return settings;
}

TEST_F(PlatformQuery, DefaultLinksHaveNoTouchScreenAndNoIdentity) {
    // With the default links there is no touch screen, and with no EEPROM and no drive the id
    // falls back to "FA17ED".
    vgp2x::Device::Configure(HeadlessDevice());  // no EEPROM, no drive (unless made earlier)
    gDeviceLinks = DefaultDeviceLinks();
    EXPECT_EQ(Ask("device"), "F100");
    EXPECT_EQ(Ask("id"), "FA17ED");
}

TEST_F(PlatformQuery, TimeIsLocalTimeInTheQueryFormat) {
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    // Fixing TZ makes the fixed clock value format the same on every machine; each spelling of the
    // key gets the same answer and is stored upper-cased.
    setenv("TZ", "UTC0", 1);
    tzset();
    gDeviceLinks.wallClock = [] { return static_cast<std::time_t>(1236067199); };  // 2009-03-03 07:59:59
    for (const char* key : {"time", "Time", "TIME"}) {
        BasicString k(key);
        EXPECT_STREQ(QueryPlatform(k).CStr(), "2009-3-3  7:59:59") << key;
        EXPECT_STREQ(k.CStr(), "TIME");
    }
    // Puts TZ back, or removes it if it was unset, so later tests see the local time zone again.
    if (oldTz) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(FormatLocalTime, PadsTheClockWithBlanks) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    };
    // Year, month and day are not padded; hour, minute and second are padded to two places with a
    // blank, not a zero.
    const Case cases[] = {
        {2008, 1, 5, 9, 5, 7, "2008-1-5  9: 5: 7"},
        {2010, 12, 31, 23, 59, 59, "2010-12-31 23:59:59"},
        {2009, 3, 1, 0, 0, 0, "2009-3-1  0: 0: 0"},
        {1999, 10, 10, 10, 10, 10, "1999-10-10 10:10:10"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_STREQ(FormatLocalTime(t).CStr(), c.text);
    }
}

TEST_F(PlatformQuery, EepromTransferFollowsTheControllerSequence) {
    FakeI2cBus bus;
    bus.id = "GP2X-F200-0123456789ABCD";  // 24 bytes
    gBus = &bus;
    EXPECT_EQ(Ask("ID"), bus.id);

    std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {kControl, 0xEF}, {kOwnAddress, 0xA0}, {kStatus, 0x10},  // set-up
        {kData, 0xA0},    {kStatus, 0xF0},                       // device address, transmit
        {kData, 0x00},    {kControl, 0xEF},                      // word address, high byte
        {kData, 0x20},    {kControl, 0xEF},                      // word address, low byte
        {kData, 0xA0},    {kStatus, 0xB0},     {kControl, 0xEF}, // receive, start again
    };
    // One control write for each of the 24 bytes received.
    for (int i = 0; i < 24; ++i) expected.emplace_back(kControl, 0xEF);
    const std::pair<uint32_t, uint16_t> closing[] = {{kStatus, 0x90}, {kControl, 0xEF}, {kControl, 0x40}, {kStatus, 0x00}};
    expected.insert(expected.end(), std::begin(closing), std::end(closing));
    EXPECT_EQ(bus.writes, expected);
    // Exactly one sleep of 10000 microseconds for the whole read.
    EXPECT_EQ(gSleeps, std::vector<unsigned>{10000});
    // Four waits for the address phase, then one for each byte.
    EXPECT_EQ(bus.controlReads, 4 + 24);  // each wait saw its transfer done at once
    // The EEPROM answered, so the drive was never opened.
    EXPECT_EQ(gDrive.opens, 0);
}

TEST_F(PlatformQuery, TheVirtualDevicesEepromAnswersOrIsAbsent) {
    for (const char* id : {"QB0123", ""}) {
        vgp2x::Settings settings = HeadlessDevice();
        settings.eepromId = id;
        // Static, so that the captureless lambda can reach the device of the current loop pass.
        static vgp2x::Device* device = nullptr;
        vgp2x::Device virtualGp2x(settings, false);
        device = &virtualGp2x;
        gDeviceLinks.ioRegisters = []() -> vgp2x::Registers* { return &device->ioRegisters(); };
        // An empty eepromId leaves the virtual device without an EEPROM, so the id falls back.
        EXPECT_EQ(Ask("ID"), *id ? id : "FA17ED");
        device = nullptr;
    }
}

TEST_F(PlatformQuery, EepromTextEndsAtItsFirstZeroByte) {
    FakeI2cBus bus;
    // The text stops at the first zero byte; an all-zero id gives an empty answer, not the
    // fallback, because the EEPROM did answer.
    bus.id = std::string("AB\0CD", 5) + std::string(19, 'z');
    gBus = &bus;
    EXPECT_EQ(Ask("ID"), "AB");
    FakeI2cBus empty;
    empty.id.assign(24, '\0');
    gBus = &empty;
    EXPECT_EQ(Ask("ID"), "");
}

TEST_F(PlatformQuery, TimeOutStopsTheTransferAndKeepsTheBytesReceived) {
    FakeI2cBus bus;
    bus.id = "0123456789abcdefghijklmn";
    bus.answeredWaits = 4 + 3;  // the address phase and three bytes, then silence
    gBus = &bus;
    uint8_t buffer[kDeviceIdBufferSize] = {};
    EXPECT_EQ(ReadEepromDeviceId(buffer), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "012");
    // Seven waits succeed, then one wait gives up after 10000000 control reads; the result is 0
    // but the three bytes already received stay in the buffer.
    EXPECT_EQ(bus.controlReads, 7 + 10000000L);
    ASSERT_GE(bus.writes.size(), 4u);
    // The four closing writes still run after a time-out.
    const std::vector<std::pair<uint32_t, uint16_t>> tail(bus.writes.end() - 4, bus.writes.end());
    const std::vector<std::pair<uint32_t, uint16_t>> closing = {{kStatus, 0x90}, {kControl, 0xEF}, {kControl, 0x40}, {kStatus, 0x00}};
    EXPECT_EQ(tail, closing);
    EXPECT_EQ(gSleeps, std::vector<unsigned>{10000});
}

// Nothing answers: the first wait runs out and the closing steps follow.
TEST_F(PlatformQuery, WithoutEepromTheFirstWaitRunsOut) {
    FakeI2cBus bus;
    bus.answeredWaits = 0;
    gBus = &bus;
    EXPECT_EQ(Ask("ID"), "FA17ED");
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {
        {kControl, 0xEF}, {kOwnAddress, 0xA0}, {kStatus, 0x10}, {kData, 0xA0}, {kStatus, 0xF0},
        {kStatus, 0x90},  {kControl, 0xEF},    {kControl, 0x40}, {kStatus, 0x00}};
    EXPECT_EQ(bus.writes, expected);
    // Exactly one timed-out wait: 10000000 control reads and no more.
    EXPECT_EQ(bus.controlReads, 10000000L);
    EXPECT_EQ(gSleeps, std::vector<unsigned>{10000});
}

TEST_F(PlatformQuery, DriveIdentityIsTheFallback) {
    struct Case {
        bool present, ioctlFails;
        const char* serial;
        const char* answer;
        int closes;
    };
    // No drive gives the fallback with no close; a failed ioctl also gives the fallback but still
    // closes once; an empty serial gives an empty answer, not the fallback.
    const Case cases[] = {
        {false, false, "", "FA17ED", 0},
        {true, true, "", "FA17ED", 1},
        {true, false, "WD-WCAV12345678", "WD-WCAV12345678", 1},
        {true, false, "", "", 1},
    };
    for (const Case& c : cases) {
        gDrive = FakeDrive();
        gDrive.present = c.present;
        gDrive.ioctlFails = c.ioctlFails;
        gDrive.serial = c.serial;
        EXPECT_EQ(Ask("ID"), c.answer) << c.serial;
        EXPECT_EQ(gDrive.closes, c.closes);
        if (c.present) {
            // The request is checked only when the drive opened, since otherwise no ioctl was
            // made.
            EXPECT_EQ(gDrive.request, 0x0307u);
        }
    }
}

TEST_F(PlatformQuery, DriveIdentityWithoutTerminatorStaysInsideTheBlock) {
    gDrive.present = true;
    // The block has no zero byte, so the answer is every byte from offset 40 to the end of the
    // 512-byte block: 472 bytes, and none past it.
    gDeviceLinks.ioctlDevice = [](int, unsigned long, void* block) {
        std::memset(block, 'S', 512);
        return 0;
    };
    EXPECT_EQ(Ask("ID"), std::string(512 - 40, 'S'));
}

}  // namespace
