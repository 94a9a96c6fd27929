// The 2D blitter of the virtual GP2X: runs the operation programmed in its 64 32-bit registers
// on upper memory, synchronously. Raster operation 0xCC copies the source rectangle (skipping
// source pixels equal to the key in the command's high 16 bits when command bit 11 is set),
// 0xF0 fills with the foreground colour, 0xAA leaves the destination unchanged. Addresses are
// 32-bit aligned; bit 4 of a control register starts at the word's second pixel. A rectangle that
// reaches outside upper memory is refused: the host is never written.
#pragma once

#include <cstdint>
#include <string>

namespace vgp2x {

constexpr uint32_t kBlitterRegisterCount = 64;  // 256 bytes of 32-bit registers

enum class BlitOutcome {
    kDone,         // pixels were written (or the rectangle was empty)
    kNoOp,         // raster operation 0xAA: destination unchanged
    kRefused,      // a rectangle reaches outside upper memory; nothing written
    kUnsupported,  // a raster operation the device does not perform; nothing written
};

// Runs the programmed operation. memory is the 32 MB of upper memory (physical kUpperMemPhys
// onward). On kRefused or kUnsupported, *why (when given) says what was wrong.
BlitOutcome RunBlit(const uint32_t (&regs)[kBlitterRegisterCount], uint8_t* memory,
                    std::string* why = nullptr);

}  // namespace vgp2x
