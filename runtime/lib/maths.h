// The language's maths functions: trigonometry in degrees, power, square root, integer
// remainder and absolute value, all on doubles. Leans on the C maths library and on
// integer_convert.h for the truncation of IntegerMod's arguments.
#pragma once

// Degrees to radians and back: the doubles nearest pi/180 and 180/pi. No angle is special-cased.
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

double SinDegrees(double x);
double CosDegrees(double x);
double TanDegrees(double x);
// 90 from 1 up, -90 from -1 down.
double ArcSinDegrees(double x);
// 0 from 1 up, 180 from -1 down.
double ArcCosDegrees(double x);
// Angle of the point (x, y), -180 to 180; y comes first.
double ArcTanDegrees(double y, double x);
double Power(double x, double y);
double SquareRoot(double x);
// Remainder of trunc(a) / trunc(b), with the sign of a; 0 when trunc(b) is 0.
double IntegerMod(double a, double b);
// -x for x < 0, else x unchanged (negative zero and NaN stay as they are).
double AbsoluteValue(double x);
