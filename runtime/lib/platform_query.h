// The language's platform query: the platform's name, the graphics-extension test, the device
// identifier (identity EEPROM over I2C, else the IDE drive's identity, else "FA17ED"), the model
// from the touch screen, and the local time. Leans on device_links.h for everything it reads of
// the engine and the device, and on number_text.h for the time's fixed-width fields.
#pragma once

#include <cstdint>
#include <ctime>

#include "runtime/string/basic_string.h"

// Upper-cases the key in place (the caller keeps that form) and answers: "" -> "GP2X",
// "GLEXT:..." -> "0", "ID" -> the device identifier, "DEVICE" -> "F100" or "F200", "TIME" -> the
// local time, anything else "NO_DATA".
BasicString QueryPlatform(BasicString& key);

// The buffer the EEPROM's identifier (vgp2x::kEepromIdBytes, 24 bytes) is read into.
constexpr int kDeviceIdBufferSize = 32;

namespace vgp2x {
class Registers;
}

// Reads the I2C controller's control register of regs until its transfer-done bit is set: true,
// or false after 10,000,000 reads (no EEPROM answers).
bool WaitI2cDone(vgp2x::Registers& regs);

// Reads the identifier from the EEPROM through the I2C controller of the I/O registers into a
// zero-filled buffer of 32 bytes (each byte followed by a zero). 1 when all 24 bytes arrived,
// else 0 (also without mapped registers or without an EEPROM).
int ReadEepromDeviceId(uint8_t* buffer);

// The identifier: the EEPROM's text, else the text at byte 40 of the drive identity of
// "/dev/hda", else "FA17ED". Not cached: every call asks the hardware again.
BasicString DeviceIdentifier();

// "year-month-day hh:mm:ss" with month and day unpadded and the time fields two wide, blank
// padded: 5 January 2008, 09:05:07 gives "2008-1-5  9: 5: 7".
BasicString FormatLocalTime(const std::tm& time);
