// Maths in degrees.
#include "runtime/lib/maths.h"

#include <cmath>
#include <cstdint>

#include "platform/host/integer_convert.h"

double SinDegrees(double x) { return std::sin(x * kDegreesToRadians); }
double CosDegrees(double x) { return std::cos(x * kDegreesToRadians); }
double TanDegrees(double x) { return std::tan(x * kDegreesToRadians); }

// Values at or past ±1 return the range's ends directly, so input rounded slightly past 1 gives 90
// rather than the NaN that asin yields outside [-1, 1].
double ArcSinDegrees(double x) {
    if (x >= 1) return 90;
    if (x <= -1) return -90;
    return std::asin(x) * kRadiansToDegrees;
}

double ArcCosDegrees(double x) {
    if (x >= 1) return 0;
    if (x <= -1) return 180;
    return std::acos(x) * kRadiansToDegrees;
}

double ArcTanDegrees(double y, double x) { return std::atan2(y, x) * kRadiansToDegrees; }
double Power(double x, double y) { return std::pow(x, y); }
double SquareRoot(double x) { return std::sqrt(x); }

// Both arguments go through ToInt32 first: IntegerMod(7.9, -2.5) is 7 % -2 = 1, and the result
// keeps the sign of a, as C++ % does.
double IntegerMod(double a, double b) {
    const int32_t divisor = ToInt32(b);
    // Any remainder by -1 is 0; dividing -2147483648 by -1 would trap.
    if (divisor == 0 || divisor == -1) return 0;
    return ToInt32(a) % divisor;
}

double AbsoluteValue(double x) { return x < 0 ? -x : x; }
