// Fills the runtime core's links to the device (I/O registers, identity EEPROM, drive, clock and
// sleeps) with the virtual GP2X's answers; the input object fills its own touch-screen link.
#pragma once

void LinkRuntimeToDevice();
