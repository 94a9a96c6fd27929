// The touch screen's calibration as the engine reads it from /etc/pointercal (seven integers in
// the tslib layout; x = (a0 * raw x + a2) >> 16, y = (a4 * raw y + a5) >> 16), and its inverse,
// which turns a mouse or script position into the raw WM97xx values the engine maps back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vgp2x/hardware.h"  // TouchCalibration and the engine's defaults

namespace vgp2x {

// Reads up to seven base-10 integers from text split at blanks (' ' only; each token is read as
// far as it forms a number); values after the last number keep those of base.
TouchCalibration ParsePointercal(const std::string& text, TouchCalibration base);

// Raw coordinates that calibration maps to screen pixel (x, y); false when none fits in 16 bits.
bool ScreenToRaw(const TouchCalibration& calibration, int x, int y, uint16_t* rawX, uint16_t* rawY);

}  // namespace vgp2x
