// Number texts: the trimming rules applied to printf's "%#g" output, the fixed-point text
// and the last-sender text.
#include "runtime/string/number_text.h"

#include <cstdio>
#include <cstring>

#include "platform/host/integer_convert.h"
#include "runtime/lib/last_sender.h"
#include "runtime/string/basic_string.h"

// Turns numbers into text. FormatNumber post-processes printf's "%-#.*g" output: it drops a 0
// before the point, then trims trailing zeros and a bare point. FormatNumberText calls it at 10
// digits and handles zero itself. FormatNumberFixed builds a "%w.df" format in the shared
// gFormatBuffer, then prints the value into a string's own buffer.
char gFormatBuffer[512];

char* FormatNumber(double value, int precision, char* buffer, std::size_t size) {
    if (size == 0) return buffer;
    // The '#' flag keeps the point and trailing zeros, so the trimming below works on a fixed
    // shape: 1.5 at 10 digits gives "1.500000000", trimmed to "1.5".
    std::snprintf(buffer, size, "%-#.*g", precision, value);
    std::size_t n = std::strlen(buffer);

    // A '0' right before the point goes, also after a minus sign: 0.5 -> .5, -0.5 -> -.5.
    char* digits = buffer[0] == '-' ? buffer + 1 : buffer;
    if (digits[0] == '0' && digits[1] == '.') {
        std::memmove(digits, digits + 1, std::strlen(digits + 1) + 1);
        --n;
    }

    char* exponent = std::strchr(buffer, 'e');
    if (exponent == nullptr) {
        while (n > 2 && buffer[n - 1] == '0') buffer[--n] = 0;
        if (n > 0 && buffer[n - 1] == '.') buffer[--n] = 0;
    } else if (exponent > buffer && exponent[-1] == '.') {
        std::memmove(exponent - 1, exponent, std::strlen(exponent) + 1);
    }
    return buffer;
}

char* FormatNumberText(double value, char* buffer, std::size_t size) {
    // Zero would come out as ".0" and negative zero as "-"; both read "0".
    if (value == 0.0) {
        if (size >= 2) std::memcpy(buffer, "0", 2);
        else if (size == 1) buffer[0] = 0;
        return buffer;
    }
    return FormatNumber(value, 10, buffer, size);
}

double NumberTextLength(double value) { return BasicString(value).LengthValue(); }

BasicString FormatNumberFixed(double width, double decimals, double value) {
    constexpr int kLongest = 511;
    int w = ToInt32(width);
    int d = ToInt32(decimals);
    if (w > kLongest) w = kLongest;
    if (w < -kLongest) w = -kLongest;
    if (d < 0) d = 0;
    if (d > kLongest) d = kLongest;
    std::snprintf(gFormatBuffer, sizeof gFormatBuffer, "%%%d.%df", w, d);

    BasicString text;
    // Reserving 256 gives a 512-byte buffer (the next multiple of 512 above 256), so the longest
    // text of 511 bytes fits with its terminator.
    char* buffer = text.GetBuffer(256);
    std::snprintf(buffer, text.Capacity(), gFormatBuffer, value);
    text.UpdateLength();
    return text;
}

BasicString FormatLastSenderId() { return BasicString(gLastSenderId); }
