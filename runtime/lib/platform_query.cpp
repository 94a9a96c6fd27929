// The platform query and the device identifier. The EEPROM transfer drives the I2C controller
// register by register in the device's order; the drive identity is one ioctl on "/dev/hda".
// Both reach the hardware only through gDeviceLinks.
#include "runtime/lib/platform_query.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/registers.h"
#include "runtime/lib/device_links.h"
#include "runtime/string/number_text.h"

namespace {

using vgp2x::kRegI2cControl;
using vgp2x::kRegI2cData;
using vgp2x::kRegI2cOwnAddress;
using vgp2x::kRegI2cStatus;
// Upper bound on control-register reads while waiting for the done bit; WaitI2cDone spins without
// sleeping, so this count, not a time, bounds the wait.
constexpr uint32_t kMaxDonePolls = 10000000;

using vgp2x::kEepromBusAddress;
using vgp2x::kI2cControlAck;
using vgp2x::kI2cControlIdle;
using vgp2x::kI2cStatusEnable;
using vgp2x::kI2cStatusOff;
using vgp2x::kI2cStatusReceiveStart;
using vgp2x::kI2cStatusStop;
using vgp2x::kI2cStatusTransmitStart;
// The EEPROM word address where the read starts, sent as two bytes, this high one first.
constexpr uint16_t kIdWordAddressHigh = 0x0000;
constexpr uint16_t kIdWordAddressLow = 0x0020;
constexpr unsigned kStopSettleMicroseconds = 10000;

// The drive identity's buffer: the request fills vgp2x::kDriveIdentityBlockSize (142) bytes.
constexpr size_t kDriveIdentityBufferSize = 512;

const char kFallbackId[] = "FA17ED";

}  // namespace

// True at the first read that shows the done bit; false after kMaxDonePolls reads without it.
bool WaitI2cDone(vgp2x::Registers& regs) {
    for (uint32_t i = 0; i < kMaxDonePolls; ++i) {
        if (regs.Read16(kRegI2cControl) & vgp2x::kI2cDoneBit) return true;
    }
    return false;
}

namespace {

// The transfer up to the stop: false at the first wait that times out.
bool TransferId(vgp2x::Registers& regs, uint8_t* buffer) {
    regs.Write16(kRegI2cControl, kI2cControlAck);
    regs.Write16(kRegI2cOwnAddress, kEepromBusAddress);
    regs.Write16(kRegI2cStatus, kI2cStatusEnable);
    // Empty text up front, so a transfer that times out before the first byte leaves the caller a
    // zero-terminated empty buffer.
    buffer[0] = 0;

    regs.Write16(kRegI2cData, kEepromBusAddress);
    regs.Write16(kRegI2cStatus, kI2cStatusTransmitStart);
    if (!WaitI2cDone(regs)) return false;

    regs.Write16(kRegI2cData, kIdWordAddressHigh);
    regs.Write16(kRegI2cControl, kI2cControlAck);
    if (!WaitI2cDone(regs)) return false;

    regs.Write16(kRegI2cData, kIdWordAddressLow);
    regs.Write16(kRegI2cControl, kI2cControlAck);
    if (!WaitI2cDone(regs)) return false;

    regs.Write16(kRegI2cData, kEepromBusAddress);
    regs.Write16(kRegI2cStatus, kI2cStatusReceiveStart);
    regs.Write16(kRegI2cControl, kI2cControlAck);
    if (!WaitI2cDone(regs)) return false;

    // Each acknowledge requests the next byte. The zero written after every byte keeps the text
    // terminated at every step, so the buffer needs kEepromIdBytes + 1 bytes.
    for (int i = 0; i < vgp2x::kEepromIdBytes; ++i) {
        regs.Write16(kRegI2cControl, kI2cControlAck);
        if (!WaitI2cDone(regs)) return false;
        buffer[i] = static_cast<uint8_t>(regs.Read16(kRegI2cData) & 0xFF);
        buffer[i + 1] = 0;
    }
    return true;
}

BasicString DriveIdentity() {
    // Any failure, in opening the drive or in the ioctl, leaves the fallback text as the answer;
    // the descriptor is closed only when it was opened.
    const int fd = gDeviceLinks.openDevice("/dev/hda", O_RDONLY | O_NONBLOCK);
    if (fd < 0) return BasicString(kFallbackId);
    // One byte more than the request may fill, always zero, ends the text in any case.
    unsigned char block[kDriveIdentityBufferSize + 1] = {};
    BasicString answer(kFallbackId);
    if (gDeviceLinks.ioctlDevice(fd, vgp2x::kHdioObsoleteIdentity, block) != -1) {
        answer = reinterpret_cast<const char*>(block + vgp2x::kDriveIdentityTextOffset);
    }
    gDeviceLinks.closeDevice(fd);
    return answer;
}

BasicString LocalTimeText() {
    const std::time_t now = gDeviceLinks.wallClock();
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return BasicString("NO_DATA");
    return FormatLocalTime(local);
}

}  // namespace

// Returns 0 without touching buffer when no registers are mapped. Otherwise the stop, settle pause
// and idle writes run after the transfer whether or not it completed, and 1 means every byte
// arrived.
int ReadEepromDeviceId(uint8_t* buffer) {
    vgp2x::Registers* regs = gDeviceLinks.ioRegisters();
    if (regs == nullptr) return 0;

    const bool complete = TransferId(*regs, buffer);
    regs->Write16(kRegI2cStatus, kI2cStatusStop);
    regs->Write16(kRegI2cControl, kI2cControlAck);
    gDeviceLinks.sleepMicroseconds(kStopSettleMicroseconds);
    regs->Write16(kRegI2cControl, kI2cControlIdle);
    regs->Write16(kRegI2cStatus, kI2cStatusOff);
    return complete ? 1 : 0;
}

// Tries the EEPROM first, then the drive's identity, which itself falls back to the fixed text, so
// some text always comes back.
BasicString DeviceIdentifier() {
    uint8_t buffer[kDeviceIdBufferSize] = {};
    if (ReadEepromDeviceId(buffer) == 1) return BasicString(reinterpret_cast<const char*>(buffer));
    return DriveIdentity();
}

// tm_year counts from 1900 and tm_mon from 0, hence the additions. The date parts are printed by
// %d without padding, and each clock part goes through FormatNumberFixed(2, 0, ...).
BasicString FormatLocalTime(const std::tm& time) {
    char date[64];
    std::snprintf(date, sizeof date, "%d-%d-%d ", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday);
    BasicString text(date);
    text.Append(FormatNumberFixed(2, 0, time.tm_hour));
    text.Append(":");
    text.Append(FormatNumberFixed(2, 0, time.tm_min));
    text.Append(":");
    text.Append(FormatNumberFixed(2, 0, time.tm_sec));
    return text;
}

// Upper-cases the caller's key in place, so "time" and "Time" both match. An empty key answers
// "GP2X", any key beginning "GLEXT:" answers "0", and unknown keys answer "NO_DATA".
BasicString QueryPlatform(BasicString& key) {
    const int32_t length = key.Length();
    for (int32_t i = 0; i < length; ++i) {
        const unsigned c = key.CharAt(i);
        if (c >= 'a' && c <= 'z') key.SetCharAt(i, static_cast<int>(c - 'a' + 'A'));
    }
    const char* text = key.CStr();
    if (length == 0) return BasicString("GP2X");
    if (std::strncmp(text, "GLEXT:", 6) == 0) return BasicString("0");
    if (std::strcmp(text, "ID") == 0) return DeviceIdentifier();
    if (std::strcmp(text, "DEVICE") == 0) {
        return BasicString(gDeviceLinks.touchDescriptor() < 0 ? "F100" : "F200");
    }
    if (std::strcmp(text, "TIME") == 0) return LocalTimeText();
    return BasicString("NO_DATA");
}
