// The language's string operators. + with a string on either side joins texts (a number
// operand becomes its number text); two strings compare bytes as unsigned values (strcmp
// order); a string compared with a number is read as a number. Comparisons return 1.0 or 0.0.
// Forms C++ cannot overload (a C string with a C string or with a number) are named functions.
#pragma once

#include "runtime/string/basic_string.h"

BasicString operator+(const BasicString& left, const BasicString& right);
BasicString operator+(const BasicString& left, const char* right);
BasicString operator+(const char* left, const BasicString& right);
BasicString operator+(const BasicString& left, int right);
BasicString operator+(const BasicString& left, float right);
BasicString operator+(const BasicString& left, double right);
BasicString operator+(int left, const BasicString& right);
BasicString operator+(float left, const BasicString& right);
BasicString operator+(double left, const BasicString& right);

// "a" + "b", "a" + 5 and 5 + "a" would be pointer arithmetic in C++.
BasicString JoinText(const char* left, const char* right);
BasicString JoinText(const char* left, int right);
BasicString JoinText(const char* left, float right);
BasicString JoinText(const char* left, double right);
BasicString JoinText(int left, const char* right);
BasicString JoinText(float left, const char* right);
BasicString JoinText(double left, const char* right);

// For each comparison: the string forms as operators, Text<Name> for two C strings, and
// TextNumber<Name> / NumberText<Name> for a C string with a number (ints and floats widen
// to double exactly).
#define QUORBEL_DECLARE_STRING_COMPARISON(op, Name)                     \
    double operator op(const BasicString& left, const BasicString& right); \
    double operator op(const BasicString& left, const char* right);     \
    double operator op(const char* left, const BasicString& right);     \
    double Text##Name(const char* left, const char* right);             \
    double operator op(const BasicString& left, int right);             \
    double operator op(const BasicString& left, float right);           \
    double operator op(const BasicString& left, double right);          \
    double operator op(int left, const BasicString& right);             \
    double operator op(float left, const BasicString& right);           \
    double operator op(double left, const BasicString& right);          \
    double TextNumber##Name(const char* text, double number);           \
    double NumberText##Name(double number, const char* text);

QUORBEL_DECLARE_STRING_COMPARISON(==, Equal)
QUORBEL_DECLARE_STRING_COMPARISON(!=, NotEqual)
QUORBEL_DECLARE_STRING_COMPARISON(<, Less)
QUORBEL_DECLARE_STRING_COMPARISON(>, Greater)
QUORBEL_DECLARE_STRING_COMPARISON(<=, LessEqual)
QUORBEL_DECLARE_STRING_COMPARISON(>=, GreaterEqual)

#undef QUORBEL_DECLARE_STRING_COMPARISON

// strcmp of the string's text and a C string: negative, 0 or positive.
int CompareText(const BasicString& text, const char* other);
// -1, 0 or 1 as the string's number is below, equal to or above number; 0 when either is NaN.
int CompareTextNumber(const BasicString& text, const double& number);
