// The blitter register block: 64 32-bit registers; writing bit 0 of the status register runs the
// programmed operation at once (blitter.h), so status reads 0 afterwards. Refused and unsupported
// operations are logged. Status reads cost a microsecond of virtual time.
#include <cstring>
#include <string>

#include "platform/vgp2x/blitter.h"
#include "platform/vgp2x/device.h"
#include "platform/vgp2x/hardware.h"
#include "platform/vgp2x/register_blocks.h"

namespace vgp2x {

namespace {

class BlitterRegisters final : public Registers {
public:
    explicit BlitterRegisters(Device& device) : device_(device) { std::memset(regs_, 0, sizeof regs_); }

    uint32_t Read32(uint32_t offset) override {
        if (!Valid(offset, 4)) return 0;
        if (offset == kBlitStatus) {
            device_.clock().Tick();
            device_.CheckWatchdog();
            return 0;  // operations finish at their start write
        }
        return regs_[offset / 4];
    }

    void Write32(uint32_t offset, uint32_t value) override {
        if (!Valid(offset, 4)) return;
        if (offset == kBlitStatus) {
            if (value & 1) Run();
            return;
        }
        regs_[offset / 4] = value;
    }

    // 16-bit halves of the 32-bit registers, little-endian.
    uint16_t Read16(uint32_t offset) override {
        if (!Valid(offset, 2)) return 0;
        const uint32_t word = Read32(offset & ~3u);
        return static_cast<uint16_t>((offset & 2) ? word >> 16 : word);
    }
    void Write16(uint32_t offset, uint16_t value) override {
        if (!Valid(offset, 2)) return;
        const uint32_t aligned = offset & ~3u;
        if (aligned == kBlitStatus) {
            if (!(offset & 2)) Write32(aligned, value);
            return;
        }
        uint32_t word = regs_[aligned / 4];
        word = (offset & 2) ? ((word & 0xFFFFu) | (uint32_t(value) << 16)) : ((word & 0xFFFF0000u) | value);
        regs_[aligned / 4] = word;
    }

private:
    bool Valid(uint32_t offset, uint32_t width) {
        if (offset % width == 0 && offset <= kBlitterRegsSize - width) return true;
        device_.log().Line("blitter register access at 0x%x (%u bytes) refused", offset, width);
        return false;
    }

    void Run() {
        std::string why;
        switch (RunBlit(regs_, device_.memory(), &why)) {
        case BlitOutcome::kRefused:
            device_.log().Line("blit refused: %s", why.c_str());
            break;
        case BlitOutcome::kUnsupported:
            device_.log().Line("blit not performed: %s", why.c_str());
            break;
        default:
            break;
        }
    }

    Device& device_;
    uint32_t regs_[kBlitterRegisterCount];
};

}  // namespace

std::unique_ptr<Registers> MakeBlitterRegisters(Device& device) { return std::make_unique<BlitterRegisters>(device); }

}  // namespace vgp2x
