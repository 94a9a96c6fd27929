// The I/O register block of the virtual device: the display latch, the vsync edge, status reads
// that move virtual time, the identity EEPROM behind the I2C controller, refused accesses.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "support/row_names.h"

namespace vgp2x {
namespace {

// Every device in this file starts from these settings: no window, and log lines sent to /dev/null
// so that test output holds only the tests' own messages.
Settings Headless() {
    Settings s;
    s.frontEnd = FrontEndKind::kHeadless;
    s.logPath = "/dev/null";
    return s;
}

// A 32-bit physical address split across two 16-bit register writes, and whether the device should
// accept it as a frame to show.
struct LatchCase {
    const char* name;
    uint16_t low, high;
    bool shown;
};

void PrintTo(const LatchCase& c, std::ostream* os) { *os << c.name; }

class DisplayLatchTest : public ::testing::TestWithParam<LatchCase> {};

// Only the high-half write latches, so the low half is written first. For example, low 0x1000 and
// high 0x0310 give address 0x03101000. A refused address leaves the frame count, the shown address
// and the shown frame untouched.
TEST_P(DisplayLatchTest, HighHalfWriteLatchesTheShownBuffer) {
    const LatchCase& c = GetParam();
    Device device(Headless(), false);
    Registers& io = device.ioRegisters();
    io.Write16(kRegDisplayAddrLow, c.low);
    EXPECT_EQ(device.framesPresented(), 0u) << "the low half alone does not latch";
    io.Write16(kRegDisplayAddrHigh, c.high);
    const uint32_t address = (uint32_t(c.high) << 16) | c.low;
    EXPECT_EQ(device.framesPresented(), c.shown ? 1u : 0u) << c.name;
    EXPECT_EQ(device.shownAddress(), c.shown ? address : 0u) << c.name;
    EXPECT_EQ(device.ShownFrame() != nullptr, c.shown) << c.name;
}

// The last two in-range cases differ by one halfword, 0x03FDA800 against 0x03FDA802, so the first
// is exactly the highest start whose whole frame still fits. The odd case, 0x03101001, is refused
// for its alignment alone.
INSTANTIATE_TEST_SUITE_P(
    Addresses, DisplayLatchTest,
    ::testing::Values(LatchCase{"first frame buffer", 0x1000, 0x0310, true},
                      LatchCase{"second frame buffer", 0x1000, 0x0338, true},
                      LatchCase{"last whole frame in upper memory", 0xA800, 0x03FD, true},
                      LatchCase{"frame running past upper memory", 0xA802, 0x03FD, false},
                      LatchCase{"below upper memory", 0x0000, 0x0100, false},
                      LatchCase{"odd address", 0x1001, 0x0310, false}),
    [](const ::testing::TestParamInfo<LatchCase>& row) { return TestNameOf(row.param.name); });

// The final high-half write alone latches again: it reuses the stored low half 0x1000 to form
// kFrameBuffer0Phys, and each latch counts one presented frame, so the count is 2.
TEST(DisplayLatchTest, ShownFrameIsTheMemoryAtTheLatchedAddress) {
    Device device(Headless(), false);
    uint16_t* second = reinterpret_cast<uint16_t*>(device.PhysicalToHost(kFrameBuffer1Phys, kFrameBytes));
    second[5] = 0xABCD;
    device.ioRegisters().Write16(kRegDisplayAddrLow, 0x1000);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0338);
    EXPECT_EQ(device.ShownFrame()[5], 0xABCD);
    device.ioRegisters().Write16(kRegDisplayAddrHigh, 0x0310);
    EXPECT_EQ(device.framesPresented(), 2u);
    EXPECT_EQ(device.shownAddress(), kFrameBuffer0Phys);
}

// Reads the status register until bit 4 rises; returns the number of reads.
uint64_t ReadsUntilRisingEdge(Registers& io) {
    // The first loop skips any blank already going on, so counting starts outside one. The second
    // loop stops at the next rise. Each status read moves virtual time by 1 us, so the count
    // equals microseconds.
    uint64_t reads = 0;
    while (++reads, io.Read16(kRegDisplayStatus) & kDisplayVsyncBit) {
    }
    while (++reads, !(io.Read16(kRegDisplayStatus) & kDisplayVsyncBit)) {
    }
    return reads;
}

// 1,000,000 / 60 is 16,666.7, expected as 16667 within one read; 1,000,000 / 50 is exactly 20000.
// The first call throws away the partial period from the device's start.
TEST(VsyncTest, BitRisesOncePerRefreshOfVirtualTime) {
    struct Case {
        double hz;
        uint64_t period;  // microseconds, one read each
    };
    for (const Case& c : {Case{60, 16667}, Case{50, 20000}}) {
        Settings s = Headless();
        s.refreshHz = c.hz;
        Device device(s, false);
        ReadsUntilRisingEdge(device.ioRegisters());
        for (int edge = 0; edge < 3; ++edge) {
            const uint64_t reads = ReadsUntilRisingEdge(device.ioRegisters());
            EXPECT_NEAR(static_cast<double>(reads), static_cast<double>(c.period), 1.0) << c.hz << " Hz";
        }
    }
}

// Host clocks a test moves by hand: a window run's device follows them.
uint64_t gHandMicros = 0;
// One function serves as both the monotonic and the wall clock, so both follow gHandMicros
// together.
uint64_t HandClock() { return gHandMicros; }
constexpr Clock::HostClocks kHandClocks = {HandClock, HandClock};

struct BlankRead {
    uint64_t micros;  // when the read comes, from the device's start
    bool high;
    const char* what;
};

// At 60 Hz a period is 16,666.7 us and its blank lasts 1,388.9 us. The engine's flip reads until
// the bit is low, then until it is high.
TEST(VsyncTest, InAWindowEachPeriodsBlankBeginsWhenTheFlipWaitsForIt) {
    // The blank lasts 1,388.9 us, so the one started at 1001 ends near 2390, which gives high at
    // 2000 and low at 2400. Period 3 starts at 50000, yet the blank begun late at 49001 runs on
    // until about 50390.
    const BlankRead reads[] = {
        {1000, false, "a flip's first read finds the bit low"},
        {1001, true, "its next read starts the period's blank"},
        {2000, true, "the blank lasts a twelfth of the period"},
        {2400, false, "then the bit is low"},
        {9000, false, "and stays low: this period's blank was given"},
        {16700, false, "the next period: its first read finds the bit low"},
        {16701, true, "and the next read the blank, without waiting"},
        {49000, false, "a flip late in period 2"},
        {49001, true, "still gets period 2's blank"},
        {50100, true, "a flip early in period 3 finds that blank going on"},
        {50400, false, "once it is over"},
        {50401, true, "period 3's own blank comes at once: lateness is not carried on"},
        {52000, false, "and no other in period 3"},
        {66000, false, "up to its end"},
    };
    // The clock is reset before the device is built, so each row's time counts from the device's
    // start.
    gHandMicros = 0;
    Settings s = Headless();
    s.frontEnd = FrontEndKind::kWindow;
    Device device(s, false, {}, kHandClocks);
    // With host clocks the status reads do not advance time; only the rows' gHandMicros values
    // move it.
    ASSERT_FALSE(device.clock().IsVirtual());
    for (const BlankRead& r : reads) {
        gHandMicros = r.micros;
        const bool high = device.ioRegisters().Read16(kRegDisplayStatus) & kDisplayVsyncBit;
        EXPECT_EQ(high, r.high) << "at " << r.micros << " us: " << r.what;
    }
}

TEST(VsyncTest, OtherBitsOfTheStatusRegisterKeepTheirStoredValue) {
    Device device(Headless(), false);
    // Any bits that overlap kDisplayVsyncBit are masked off in the check, so only the remaining
    // stored bits must read back.
    device.ioRegisters().Write16(kRegDisplayStatus, 0x0101);
    EXPECT_EQ(device.ioRegisters().Read16(kRegDisplayStatus) & ~kDisplayVsyncBit, 0x0101);
}

// The display status, I2C control and blitter status reads each add 1 us, and the CPU clock read
// adds nothing, for a total of 3.
TEST(StatusReadTest, EveryStatusReadMovesVirtualTimeByOneMicrosecond) {
    Device device(Headless(), false);
    const uint64_t before = device.clock().PeekElapsedMicros();
    device.ioRegisters().Read16(kRegDisplayStatus);
    device.ioRegisters().Read16(kRegI2cControl);
    device.blitterRegisters().Read32(kBlitStatus);
    device.ioRegisters().Read16(kRegCpuClock);  // a plain register costs nothing
    EXPECT_EQ(device.clock().PeekElapsedMicros() - before, 3u);
}

// A sleep on another thread takes real host time and leaves virtual time alone. The same sleep on
// the device's own thread advances virtual time by exactly 2000 us.
TEST(StatusReadTest, OnlyTheDevicesOwnThreadMovesVirtualTimeBySleeping) {
    Device device(Headless(), false);
    const uint64_t before = device.clock().PeekElapsedMicros();
    std::thread other([&device] { device.Sleep(2000); });  // a real 2 ms sleep on the host
    other.join();
    EXPECT_EQ(device.clock().PeekElapsedMicros(), before);
    device.Sleep(2000);
    EXPECT_EQ(device.clock().PeekElapsedMicros(), before + 2000);
}

// The controller sequence the engine's identity query runs; returns the bytes or "" on time-out.
std::string ReadEeprom(Registers& io) {
    // The poll gives up after 1000 reads. Because each I2C control read costs 1 us of virtual
    // time, this also bounds the time spent.
    auto wait = [&io]() {
        for (int i = 0; i < 1000; ++i) {
            if (io.Read16(kRegI2cControl) & kI2cDoneBit) return true;
        }
        return false;
    };
    std::string id;
    io.Write16(kRegI2cControl, 0xEF);
    io.Write16(kRegI2cOwnAddress, 0xA0);
    io.Write16(kRegI2cStatus, 0x10);
    io.Write16(kRegI2cData, 0xA0);
    io.Write16(kRegI2cStatus, 0xF0);
    // A time-out is kept in ok: the later steps still write their registers, but their waits are
    // skipped.
    bool ok = wait();
    for (uint16_t byte : {0x00, 0x20}) {
        io.Write16(kRegI2cData, byte);
        io.Write16(kRegI2cControl, 0xEF);
        ok = ok && wait();
    }
    io.Write16(kRegI2cData, 0xA0);
    io.Write16(kRegI2cStatus, 0xB0);
    io.Write16(kRegI2cControl, 0xEF);
    ok = ok && wait();
    // The loop asks for 24 bytes, one per control write, and stops at the first time-out. A
    // partial id is then thrown away by the return below.
    for (int i = 0; ok && i < 24; ++i) {
        io.Write16(kRegI2cControl, 0xEF);
        ok = wait();
        if (ok) id.push_back(static_cast<char>(io.Read16(kRegI2cData) & 0xFF));
    }
    // These closing writes run even after a time-out.
    io.Write16(kRegI2cStatus, 0x90);
    io.Write16(kRegI2cControl, 0xEF);
    io.Write16(kRegI2cControl, 0x40);
    io.Write16(kRegI2cStatus, 0x00);
    return ok ? id : std::string();
}

TEST(EepromTest, AbsentEepromNeverSetsTheDoneFlag) {
    Device device(Headless(), false);
    // With no id configured the done flag never rises, so the sequence times out and returns "".
    EXPECT_EQ(ReadEeprom(device.ioRegisters()), "");
}

TEST(EepromTest, ConfiguredEepromAnswersItsBytesPaddedWithZeros) {
    Settings s = Headless();
    s.eepromId = "QB0123";
    Device device(s, false);
    // The 6 configured bytes fill the first 6 of the 24 reads; the remaining 18 come back as
    // zeros.
    EXPECT_EQ(ReadEeprom(device.ioRegisters()), std::string("QB0123") + std::string(18, '\0'));
}

// wide selects a 32-bit access instead of a 16-bit one.
struct AccessCase {
    const char* name;
    bool blitterBlock;
    uint32_t offset;
    bool wide;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

class RefusedAccessTest : public ::testing::TestWithParam<AccessCase> {};

TEST_P(RefusedAccessTest, ReadsZeroAndWritesNothing) {
    const AccessCase& c = GetParam();
    Device device(Headless(), false);
    Registers& regs = c.blitterBlock ? device.blitterRegisters() : device.ioRegisters();
    // Writing all ones and then reading 0 shows both halves at once: the write was dropped and the
    // read was refused.
    if (c.wide) {
        regs.Write32(c.offset, 0xFFFFFFFF);
        EXPECT_EQ(regs.Read32(c.offset), 0u) << c.name;
    } else {
        regs.Write16(c.offset, 0xFFFF);
        EXPECT_EQ(regs.Read16(c.offset), 0u) << c.name;
    }
}

// For the I/O 32-bit case, offset 0xFFFE spans bytes 0xFFFE through 0x10001, which crosses the
// 0x10000 that the first case shows is already outside the block. The misaligned blitter offset
// 0x06 is not a multiple of 4.
INSTANTIATE_TEST_SUITE_P(
    OutsideOrMisaligned, RefusedAccessTest,
    ::testing::Values(AccessCase{"I/O past the block", false, 0x10000, false},
                      AccessCase{"I/O odd offset", false, 0x0911, false},
                      AccessCase{"I/O 32-bit across the end", false, 0xFFFE, true},
                      AccessCase{"blitter past the block", true, 0x100, true},
                      AccessCase{"blitter misaligned", true, 0x06, true}),
    [](const ::testing::TestParamInfo<AccessCase>& row) { return TestNameOf(row.param.name); });

TEST(BlitterRegistersTest, StartingAnOperationRunsItAtOnceAndStatusReadsIdle) {
    Device device(Headless(), false);
    Registers& b = device.blitterRegisters();
    b.Write32(kBlitDstControl, 0x20);
    b.Write32(kBlitDstAddr, kFrameBuffer0Phys);
    b.Write32(kBlitDstStride, kFrameStride);
    b.Write32(kBlitPatternControl, 0x30);
    b.Write32(kBlitForeground, 0x07E0);
    b.Write32(kBlitSize, (2u << 16) | 3u);
    b.Write32(kBlitCommand, 0x7F0);
    // Writing 1 to the status register starts the operation. It finishes within this write, so bit
    // 0 already reads idle on the very next read.
    b.Write32(kBlitStatus, 1);
    EXPECT_EQ(b.Read32(kBlitStatus) & 1u, 0u);
    const uint16_t* frame = reinterpret_cast<const uint16_t*>(device.PhysicalToHost(kFrameBuffer0Phys, kFrameBytes));
    // The expected pixels fit a fill 3 wide and 2 high in the size register's halves: row 1,
    // column 2 is painted, while row 0, column 3 is not.
    EXPECT_EQ(frame[kFrameWidth + 2], 0x07E0);
    EXPECT_EQ(frame[3], 0);
    EXPECT_EQ(b.Read32(kBlitSize), (2u << 16) | 3u) << "registers keep what was written";
}

}  // namespace
}  // namespace vgp2x
