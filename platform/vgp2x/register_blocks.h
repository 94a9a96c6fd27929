// The two register blocks of the virtual GP2X behind the Registers accessor: the I/O block
// (64 KB of 16-bit registers with the display latch, the vsync bit, the CPU clock and the I2C
// controller of the identity EEPROM) and the blitter block (64 32-bit registers; writing 1 to
// the status register runs the programmed operation at once, so status then reads 0).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vgp2x/registers.h"

namespace vgp2x {

class Device;

std::unique_ptr<Registers> MakeIoRegisters(Device& device);
std::unique_ptr<Registers> MakeBlitterRegisters(Device& device);

}  // namespace vgp2x
