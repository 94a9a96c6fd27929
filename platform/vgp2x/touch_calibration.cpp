// Calibration text parsing and the inverse of the engine's touch mapping (see touch_calibration.h).
#include "platform/vgp2x/touch_calibration.h"

#include <cstdlib>

namespace vgp2x {

namespace {

// Floor division of 64-bit values.
int64_t FloorDiv(int64_t n, int64_t d) {
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}

int64_t Forward(int64_t coefficient, int64_t offset, int64_t raw) { return FloorDiv(coefficient * raw + offset, 65536); }

// The raw value r with floor((c * r + d) / 65536) == target, found from the nearest candidate.
bool Invert(int32_t c, int32_t d, int target, uint16_t* raw) {
    if (c == 0) return false;
    const int64_t goal = int64_t(target) * 65536 - d;
    // c > 0: the smallest r with c*r >= goal; c < 0: the largest r with c*r >= goal.
    int64_t r = c > 0 ? -FloorDiv(-goal, c) : FloorDiv(goal, c);
    for (int64_t candidate : {r, r - 1, r + 1}) {
        if (candidate < 0 || candidate > 0xFFFF) continue;
        if (Forward(c, d, candidate) == target) {
            *raw = static_cast<uint16_t>(candidate);
            return true;
        }
    }
    return false;
}

}  // namespace

TouchCalibration ParsePointercal(const std::string& text, TouchCalibration base) {
    size_t pos = 0;
    int index = 0;
    while (index < 7 && pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) {
            std::string token = text.substr(pos, end - pos);
            base.a[index++] = static_cast<int32_t>(std::strtol(token.c_str(), nullptr, 10));
        }
        pos = end + 1;
    }
    return base;
}

bool ScreenToRaw(const TouchCalibration& calibration, int x, int y, uint16_t* rawX, uint16_t* rawY) {
    return Invert(calibration.a[0], calibration.a[2], x, rawX) && Invert(calibration.a[4], calibration.a[5], y, rawY);
}

}  // namespace vgp2x
