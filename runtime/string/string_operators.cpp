// Concatenation and comparison operators on BasicString, C strings and numbers.
#include "runtime/string/string_operators.h"

#include <cstdlib>
#include <cstring>

namespace {

// Null C strings read as the empty text, so strcmp and strtod never get a null pointer. Both forms
// give strcmp a zero-terminated text, so comparisons see bytes only up to the first zero byte.
const char* Text(const char* text) { return text ? text : ""; }
const char* Text(const BasicString& text) { return text.Data(); }

// Comparison results are numbers in the language, so true and false become 1.0 and 0.0.
double Truth(bool holds) { return holds ? 1.0 : 0.0; }

// A text as a number: strtod in the C locale, 0 when it does not begin with a number.
double TextValue(const char* text) { return std::strtod(Text(text), nullptr); }
// Goes through Data(), so only the bytes before a zero byte are read: "12abc" gives 12, "abc"
// gives 0, and strtod skips leading blanks.
double TextValue(const BasicString& text) { return TextValue(text.Data()); }

// Builds the result from left and appends right with +=, so the text a number becomes is whatever
// BasicString's constructor and += produce. For 5 + "a", a BasicString is first made from 5 and
// then "a" is appended.
template <typename Left, typename Right>
BasicString Join(const Left& left, const Right& right) {
    BasicString result(left);
    result += right;
    return result;
}

}  // namespace

// Every + form and every JoinText form below goes through Join, so the left operand always comes
// first in the result.
BasicString operator+(const BasicString& left, const BasicString& right) { return Join(left, right); }
BasicString operator+(const BasicString& left, const char* right) { return Join(left, right); }
BasicString operator+(const char* left, const BasicString& right) { return Join(left, right); }
BasicString operator+(const BasicString& left, int right) { return Join(left, right); }
BasicString operator+(const BasicString& left, float right) { return Join(left, right); }
BasicString operator+(const BasicString& left, double right) { return Join(left, right); }
BasicString operator+(int left, const BasicString& right) { return Join(left, right); }
BasicString operator+(float left, const BasicString& right) { return Join(left, right); }
BasicString operator+(double left, const BasicString& right) { return Join(left, right); }

BasicString JoinText(const char* left, const char* right) { return Join(left, right); }
BasicString JoinText(const char* left, int right) { return Join(left, right); }
BasicString JoinText(const char* left, float right) { return Join(left, right); }
BasicString JoinText(const char* left, double right) { return Join(left, right); }
BasicString JoinText(int left, const char* right) { return Join(left, right); }
BasicString JoinText(float left, const char* right) { return Join(left, right); }
BasicString JoinText(double left, const char* right) { return Join(left, right); }

// For each operator this defines the two-C-string, string-with-C-string and string-with-number
// forms; the two-BasicString forms are written out below. Text pairs compare by strcmp and
// text-with-number pairs by TextValue. So "10" < "9" gives 1.0, because the byte '1' is below '9',
// while "10" < 9 gives 0.0, because 10 is not below 9.
#define QUORBEL_DEFINE_STRING_COMPARISON(op, Name)                                        \
    double Text##Name(const char* left, const char* right) {                              \
        return Truth(std::strcmp(Text(left), Text(right)) op 0);                          \
    }                                                                                     \
    double operator op(const BasicString& left, const char* right) {                      \
        return Truth(std::strcmp(Text(left), Text(right)) op 0);                          \
    }                                                                                     \
    double operator op(const char* left, const BasicString& right) {                      \
        return Truth(std::strcmp(Text(left), Text(right)) op 0);                          \
    }                                                                                     \
    double TextNumber##Name(const char* text, double number) {                            \
        return Truth(TextValue(text) op number);                                          \
    }                                                                                     \
    double NumberText##Name(double number, const char* text) {                            \
        return Truth(number op TextValue(text));                                          \
    }                                                                                     \
    double operator op(const BasicString& left, int right) { return Truth(TextValue(left) op right); }   \
    double operator op(const BasicString& left, float right) { return Truth(TextValue(left) op right); } \
    double operator op(const BasicString& left, double right) { return Truth(TextValue(left) op right); } \
    double operator op(int left, const BasicString& right) { return Truth(left op TextValue(right)); }   \
    double operator op(float left, const BasicString& right) { return Truth(left op TextValue(right)); } \
    double operator op(double left, const BasicString& right) { return Truth(left op TextValue(right)); }

QUORBEL_DEFINE_STRING_COMPARISON(==, Equal)
QUORBEL_DEFINE_STRING_COMPARISON(!=, NotEqual)
QUORBEL_DEFINE_STRING_COMPARISON(<, Less)
QUORBEL_DEFINE_STRING_COMPARISON(>, Greater)
QUORBEL_DEFINE_STRING_COMPARISON(<=, LessEqual)
QUORBEL_DEFINE_STRING_COMPARISON(>=, GreaterEqual)

#undef QUORBEL_DEFINE_STRING_COMPARISON

// Equal lengths are checked first; only then do the bytes decide.
double operator==(const BasicString& left, const BasicString& right) {
    // "ab" against "abc" returns 0.0 here without calling strcmp.
    if (left.Length() != right.Length()) return 0.0;
    return Truth(std::strcmp(Text(left), Text(right)) == 0);
}
// Unlike ==, this operator and the ordering operators below go straight to strcmp, with no length
// step.
double operator!=(const BasicString& left, const BasicString& right) {
    return Truth(std::strcmp(Text(left), Text(right)) != 0);
}
// Bytes compare as unsigned values, so upper-case letters sort before lower-case ones: "B" < "a"
// gives 1.0.
double operator<(const BasicString& left, const BasicString& right) {
    return Truth(std::strcmp(Text(left), Text(right)) < 0);
}
double operator>(const BasicString& left, const BasicString& right) {
    return Truth(std::strcmp(Text(left), Text(right)) > 0);
}
double operator<=(const BasicString& left, const BasicString& right) {
    return Truth(std::strcmp(Text(left), Text(right)) <= 0);
}
double operator>=(const BasicString& left, const BasicString& right) {
    return Truth(std::strcmp(Text(left), Text(right)) >= 0);
}

// Passes strcmp's result through unchanged, so only its sign carries meaning, not its size.
int CompareText(const BasicString& text, const char* other) {
    return std::strcmp(Text(text), Text(other));
}

// The text is read once through TextValue. "3.5x" against 2 gives 1, and "abc" against 0 gives 0,
// since text that is not a number reads as 0.
int CompareTextNumber(const BasicString& text, const double& number) {
    const double value = TextValue(text);
    if (value < number) return -1;
    if (value > number) return 1;
    return 0;
}
