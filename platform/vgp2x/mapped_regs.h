// The engine's two register mappings, set by the screen open (engine/screen) and read by the
// engine and by the runtime core's device-identifier query (which must not depend on the engine
// library, so the pointers live here, beside the registers they point at). Null until mapped.
#pragma once

#include "platform/vgp2x/registers.h"

extern vgp2x::Registers* gIoRegs;       // I/O block, physical 0xC0000000, 16-bit registers
extern vgp2x::Registers* gBlitterRegs;  // blitter block, physical 0xE0020000, 32-bit registers
