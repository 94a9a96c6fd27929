// How numbers become text: the general number text (10 significant digits, a leading 0
// before the point dropped, trailing zeros trimmed), the integer text and the fixed-point text.
// Texts are read back as numbers with strtod (BasicString::ToNumber).
#pragma once

#include <cstddef>
#include <cstdint>

class BasicString;

// Bytes every number text reserves; the longest text (-1.000000000e+100) is 17.
constexpr uint32_t kNumberTextReserve = 64;

// Scratch for the format text FormatNumberFixed builds; overwritten by every call.
extern char gFormatBuffer[512];

// Writes value with "%-#.*g" at the given precision into buffer (size bytes, text cut to
// fit), then drops a 0 before the point and trims trailing zeros and the point as the
// number text does. Returns buffer.
char* FormatNumber(double value, int precision, char* buffer, std::size_t size);

// The general number text of value into buffer: FormatNumber at 10 digits, and any zero,
// negative zero included, reads "0".
char* FormatNumberText(double value, char* buffer, std::size_t size);

// The length of value's general number text, as a number.
double NumberTextLength(double value);

// value with printf's "%<width>.<decimals>f", width and decimals truncated to integers; a
// negative width left-aligns. The text is at most 511 bytes: width is held to -511..511,
// decimals to 0..511 (a negative count of decimals reads as 0), longer texts are cut.
BasicString FormatNumberFixed(double width, double decimals, double value);

// gLastSenderId as integer text.
BasicString FormatLastSenderId();
