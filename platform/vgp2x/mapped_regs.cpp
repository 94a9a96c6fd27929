// Storage of the engine's register mappings (see mapped_regs.h).
#include "platform/vgp2x/mapped_regs.h"

vgp2x::Registers* gIoRegs = nullptr;
vgp2x::Registers* gBlitterRegs = nullptr;
