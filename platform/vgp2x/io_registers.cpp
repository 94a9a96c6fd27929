// The I/O register block: plain 16-bit storage plus the side effects the engine relies on.
// A write of 0x2914 latches the shown buffer; bit 4 of 0x1182 follows the refresh; reads of the
// status registers cost a microsecond of virtual time so busy waits end; the I2C controller
// answers from the configured EEPROM contents or, without one, never sets its done flag, so the
// engine's waits run out as they do on a device without one.
#include <cstring>

#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/register_blocks.h"

namespace vgp2x {

namespace {

class IoRegisters final : public Registers {
public:
    explicit IoRegisters(Device& device) : device_(device) { std::memset(regs_, 0, sizeof regs_); }

    uint16_t Read16(uint32_t offset) override {
        if (!Valid(offset, 2)) return 0;
        switch (offset) {
        case kRegDisplayStatus: {
            device_.clock().Tick();
            device_.CheckWatchdog();
            const uint16_t rest = regs_[offset / 2] & ~kDisplayVsyncBit;
            if (device_.VsyncBitHigh()) return rest | kDisplayVsyncBit;
            device_.RestBeforeVsync();
            return rest;
        }
        case kRegI2cControl: {
            device_.clock().Tick();
            device_.CheckWatchdog();
            const uint16_t rest = regs_[offset / 2] & ~kI2cDoneBit;
            return HasEeprom() ? (rest | kI2cDoneBit) : rest;
        }
        default:
            return regs_[offset / 2];
        }
    }

    void Write16(uint32_t offset, uint16_t value) override {
        if (!Valid(offset, 2)) return;
        regs_[offset / 2] = value;
        switch (offset) {
        case kRegDisplayAddrHigh:
            device_.LatchDisplay();
            break;
        case kRegDisplayAddrHighA:
            device_.log().Detail("display start address (first pair) 0x%04x%04x", value, regs_[kRegDisplayAddrLowA / 2]);
            break;
        case kRegCpuClock:
            device_.log().Detail("CPU clock register 0x%04x", value);
            break;
        case kRegI2cStatus:
            I2cStatusWritten(value);
            break;
        case kRegI2cControl:
            I2cControlWritten();
            break;
        default:
            break;
        }
    }

    // 32-bit accesses to the 16-bit block are two halves, low half first.
    uint32_t Read32(uint32_t offset) override {
        if (!Valid(offset, 4)) return 0;
        return uint32_t(Read16(offset)) | (uint32_t(Read16(offset + 2)) << 16);
    }
    void Write32(uint32_t offset, uint32_t value) override {
        if (!Valid(offset, 4)) return;
        Write16(offset, static_cast<uint16_t>(value));
        Write16(offset + 2, static_cast<uint16_t>(value >> 16));
    }

private:
    bool Valid(uint32_t offset, uint32_t width) {
        if (offset % width == 0 && offset <= kIoRegsSize - width) return true;
        device_.log().Line("I/O register access at 0x%x (%u bytes) refused", offset, width);
        return false;
    }

    bool HasEeprom() const { return !device_.settings().eepromId.empty(); }

    // The EEPROM read: the receive start begins it; after the control write that follows it,
    // each further control write brings the next byte into the data register.
    void I2cStatusWritten(uint16_t value) {
        if (value == kI2cStatusReceiveStart) {
            receiving_ = true;
            controlWrites_ = 0;
        } else if (value == kI2cStatusStop || value == kI2cStatusOff) {
            receiving_ = false;
        }
    }

    void I2cControlWritten() {
        if (!receiving_ || !HasEeprom()) return;
        ++controlWrites_;
        const std::string& id = device_.settings().eepromId;
        const uint32_t index = controlWrites_ - 2;
        uint16_t byte = 0;
        if (controlWrites_ >= 2 && index < id.size()) byte = static_cast<uint8_t>(id[index]);
        regs_[kRegI2cData / 2] = byte;
    }

    Device& device_;
    uint16_t regs_[kIoRegsSize / 2];
    bool receiving_ = false;
    uint32_t controlWrites_ = 0;
};

}  // namespace

std::unique_ptr<Registers> MakeIoRegisters(Device& device) { return std::make_unique<IoRegisters>(device); }

}  // namespace vgp2x
