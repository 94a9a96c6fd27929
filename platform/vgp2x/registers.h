// Register accessor of the virtual GP2X: what mapping the I/O block (16-bit registers) or the
// blitter block (32-bit registers) hands back. Engine code holds one where the device code holds
// a pointer to the mapped registers; reads and writes by byte offset carry the device's side
// effects (display latch, vsync bit, blitter start, I2C status).
#pragma once

#include <cstdint>

namespace vgp2x {

class Registers {
public:
    virtual ~Registers() = default;
    virtual uint16_t Read16(uint32_t offset) = 0;
    virtual void Write16(uint32_t offset, uint16_t value) = 0;
    virtual uint32_t Read32(uint32_t offset) = 0;
    virtual void Write32(uint32_t offset, uint32_t value) = 0;
};

}  // namespace vgp2x
