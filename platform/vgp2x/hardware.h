// Physical addresses, register offsets, button bits and the touch screen's default calibration of
// the GP2X as the engine programs them.
// Shared by the virtual device (which answers them) and the engine (which drives them).
#pragma once

#include <cstdint>

namespace vgp2x {

// Upper memory: 32 MB of RAM that the kernel leaves alone, holding the two frame buffers.
constexpr uint32_t kUpperMemPhys = 0x2000000;
constexpr uint32_t kUpperMemSize = 0x2000000;
constexpr uint32_t kFrameBuffer0Phys = 0x3101000;
constexpr uint32_t kFrameBuffer1Phys = 0x3381000;
constexpr uint32_t kFrameWidth = 320;
constexpr uint32_t kFrameHeight = 240;
constexpr uint32_t kFrameBytes = kFrameWidth * kFrameHeight * 2;  // 153,600
constexpr uint32_t kFrameStride = kFrameWidth * 2;                // 640

// Register blocks.
constexpr uint32_t kIoRegsPhys = 0xC0000000;
constexpr uint32_t kIoRegsSize = 0x10000;
constexpr uint32_t kBlitterRegsPhys = 0xE0020000;
constexpr uint32_t kBlitterRegsSize = 0x100;

// I/O registers (16-bit, byte offsets from kIoRegsPhys).
constexpr uint32_t kRegMemTiming = 0x0904;     // bit 10 set before the blitter is used
constexpr uint32_t kRegMemTimingB = 0x090A;    // 0xFFFF before the blitter is used
constexpr uint32_t kRegCpuClock = 0x0910;      // FPLL setting
constexpr uint32_t kRegI2cControl = 0x0D00;    // bit 4: transfer done
constexpr uint32_t kRegI2cStatus = 0x0D02;
constexpr uint32_t kRegI2cOwnAddress = 0x0D04;
constexpr uint32_t kRegI2cData = 0x0D06;
constexpr uint32_t kRegDisplayStatus = 0x1182;  // bit 4 rises once per refresh
constexpr uint32_t kRegDisplayAddrLowA = 0x290E;
constexpr uint32_t kRegDisplayAddrHighA = 0x2910;
constexpr uint32_t kRegDisplayAddrLow = 0x2912;
constexpr uint32_t kRegDisplayAddrHigh = 0x2914;  // writing it latches the shown buffer
constexpr uint16_t kDisplayVsyncBit = 0x0010;
constexpr uint16_t kI2cDoneBit = 0x0010;
// What the engine writes to the I2C controller to read the identity EEPROM (bus address 0xA0).
constexpr uint16_t kI2cControlAck = 0x00EF;
constexpr uint16_t kI2cControlIdle = 0x0040;
constexpr uint16_t kI2cStatusEnable = 0x0010;
constexpr uint16_t kI2cStatusTransmitStart = 0x00F0;
constexpr uint16_t kI2cStatusReceiveStart = 0x00B0;  // the device answers the bytes from here
constexpr uint16_t kI2cStatusStop = 0x0090;
constexpr uint16_t kI2cStatusOff = 0x0000;
constexpr uint16_t kEepromBusAddress = 0x00A0;
// Bytes of the device identifier the identity EEPROM holds.
constexpr int kEepromIdBytes = 24;

// Blitter registers (32-bit, byte offsets from kBlitterRegsPhys).
constexpr uint32_t kBlitDstControl = 0x00;
constexpr uint32_t kBlitDstAddr = 0x04;
constexpr uint32_t kBlitDstStride = 0x08;
constexpr uint32_t kBlitSrcControl = 0x0C;
constexpr uint32_t kBlitSrcAddr = 0x10;
constexpr uint32_t kBlitSrcStride = 0x14;
constexpr uint32_t kBlitPatternControl = 0x20;
constexpr uint32_t kBlitForeground = 0x24;
constexpr uint32_t kBlitBackground = 0x28;
constexpr uint32_t kBlitSize = 0x2C;        // height << 16 | width
constexpr uint32_t kBlitCommand = 0x30;     // key << 16 | flags | raster operation
constexpr uint32_t kBlitStatus = 0x34;      // write 1 to start; bit 0 reads 1 while busy
constexpr uint32_t kBlitSecondPixelBit = 0x10;   // in a control register: start at the word's second pixel
constexpr uint32_t kBlitKeyedBit = 0x800;        // in the command: skip source pixels equal to the key
constexpr uint32_t kRopSourceCopy = 0xCC;
constexpr uint32_t kRopPatternFill = 0xF0;
constexpr uint32_t kRopDestination = 0xAA;

// The /dev/GPIO button word: one bit per button, 1 = held.
enum ButtonBit : uint32_t {
    kButtonUp = 1u << 0,
    kButtonUpLeft = 1u << 1,
    kButtonLeft = 1u << 2,
    kButtonDownLeft = 1u << 3,
    kButtonDown = 1u << 4,
    kButtonDownRight = 1u << 5,
    kButtonRight = 1u << 6,
    kButtonUpRight = 1u << 7,
    kButtonStart = 1u << 8,
    kButtonSelect = 1u << 9,
    kButtonL = 1u << 10,
    kButtonR = 1u << 11,
    kButtonA = 1u << 12,
    kButtonB = 1u << 13,
    kButtonX = 1u << 14,
    kButtonY = 1u << 15,
    kButtonVolUp = 1u << 16,
    kButtonVolDown = 1u << 17,
    kButtonStickPress = 1u << 18,
};
// The stick's eight directions: one lever, so at most one of them is held at a time.
constexpr uint32_t kStickDirections = 0xFFu;

// One WM97xx touch event as read from the device: 16 bytes.
struct TouchEvent {
    uint16_t pressure;
    uint16_t rawX;
    uint16_t rawY;
    uint16_t unused[5];
};
static_assert(sizeof(TouchEvent) == 16, "a touch event is 16 bytes");

// The touch screen's calibration in /etc/pointercal's layout (seven integers, tslib's order):
// screen x = (a0 * raw x + a2) >> 16, screen y = (a4 * raw y + a5) >> 16; a1, a3 and a6 are read
// but not used. The default is the engine's when the file is absent; the device inverts the same.
struct TouchCalibration {
    int32_t a[7];
};
constexpr TouchCalibration kDefaultTouchCalibration = {{6203, 0, -1501397, 0, -4200, 16132680, 65536}};

// The drive-identity request of /dev/hda and where its answer holds the identity text.
constexpr unsigned long kHdioObsoleteIdentity = 0x0307;
constexpr uint32_t kDriveIdentityTextOffset = 40;
constexpr uint32_t kDriveIdentityBlockSize = 142;

}  // namespace vgp2x
