// Number texts and reading texts as numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>

#include "runtime/lib/last_sender.h"
#include "runtime/string/basic_string.h"
#include "runtime/string/number_text.h"

namespace {

// One number and the text it must produce.
struct TextCase {
    double value;
    const char* text;
};

// The general form drops the zero before a point and shows up to ten significant digits. It
// switches to exponent form with nine fraction digits below 1e-4 and from 1e10 upward. Negative
// zero prints as 0.
const TextCase kGeneralTexts[] = {
    {0, "0"}, {-0.0, "0"}, {0.5, ".5"}, {-0.5, "-.5"}, {1, "1"}, {-1, "-1"}, {100, "100"},
    {100.5, "100.5"}, {1.0 / 3, ".3333333333"}, {2.0 / 3, ".6666666667"}, {0.05, ".05"},
    {0.0001, ".0001"}, {0.00001, "1.000000000e-05"}, {3.14159265358979, "3.141592654"},
    {2147483648.0, "2147483648"}, {4294967296.0, "4294967296"}, {9999999999.0, "9999999999"},
    {1e10, "1.000000000e+10"}, {1.2345678901e10, "1.234567890e+10"},
    {-1e20, "-1.000000000e+20"}, {1e-300, "1.000000000e-300"},
    {-1e100, "-1.000000000e+100"}, {10, "10"}, {-0.01, "-.01"},
    {std::numeric_limits<double>::infinity(), "inf"},
    {-std::numeric_limits<double>::infinity(), "-inf"},
};

// Lets gtest name each parameter by its full-precision value and its expected text.
void PrintTo(const TextCase& c, std::ostream* os) { *os << std::setprecision(17) << c.value << " reads \"" << c.text << '"'; }

class GeneralText : public testing::TestWithParam<TextCase> {};

TEST_P(GeneralText, ConstructAssignAndLength) {
    const TextCase& c = GetParam();
    BasicString made(c.value);
    EXPECT_STREQ(made.CStr(), c.text);
    EXPECT_EQ(made.Length(), static_cast<int>(std::strlen(c.text)));
    // A string built from a number owns the usual 512-byte buffer.
    EXPECT_EQ(made.Capacity(), 512u);

    BasicString assigned("an older, longer text");
    assigned.Assign(c.value);
    EXPECT_STREQ(assigned.CStr(), c.text);
    // NumberTextLength gives the same count as the produced text, for example 5 for 100.5.
    EXPECT_EQ(NumberTextLength(c.value), static_cast<double>(std::strlen(c.text)));
}

INSTANTIATE_TEST_SUITE_P(Values, GeneralText, testing::ValuesIn(kGeneralTexts));

}  // namespace

// Whether a default quiet NaN carries a sign bit depends on the platform, so the first check reads
// the sign before choosing the expected text.
TEST(NumberText, NanKeepsItsSign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_STREQ(BasicString(nan).CStr(), std::signbit(nan) ? "-nan" : "nan");
    EXPECT_STREQ(BasicString(std::copysign(nan, -1.0)).CStr(), "-nan");
    EXPECT_STREQ(BasicString(std::copysign(nan, 1.0)).CStr(), "nan");
}

// A float is widened to double before formatting, so 0.1f shows its binary error in the tenth
// digit.
TEST(NumberText, FloatsAreWidenedFirst) {
    EXPECT_STREQ(BasicString(0.1f).CStr(), ".1000000015");
    EXPECT_STREQ(BasicString(1.0f / 3.0f).CStr(), ".3333333433");
    BasicString s;
    s.Assign(0.1f);
    EXPECT_STREQ(s.CStr(), ".1000000015");
}

// int arguments take the integer path, so the whole 32-bit range prints exactly, with no exponent
// form.
TEST(NumberText, IntegersUsePercentD) {
    struct Case { int value; const char* text; };
    const Case cases[] = {{-5, "-5"}, {0, "0"}, {1000000000, "1000000000"},
                          {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(BasicString(c.value).CStr(), c.text);
        BasicString s("x");
        s = c.value;
        EXPECT_STREQ(s.CStr(), c.text);
    }
}

// Assigning a number reuses an existing larger buffer rather than dropping back to 512.
TEST(NumberText, AssignKeepsALargerBuffer) {
    BasicString s;
    s.Reserve(2000);
    s.Assign(2.5);
    EXPECT_EQ(s.Capacity(), 2048u);
    EXPECT_STREQ(s.CStr(), "2.5");
}

// The precision argument sets the significant digits. At 3, 123456 needs exponent form, and the
// leading zero is dropped as in the general texts.
TEST(NumberText, FormatNumberKeepsItsPrecisionAndItsBuffer) {
    char buffer[16];
    EXPECT_STREQ(FormatNumber(0.25, 3, buffer, sizeof buffer), ".25");
    EXPECT_STREQ(FormatNumber(123456.0, 3, buffer, sizeof buffer), "1.23e+05");
    char small[8];
    // A cut text stays inside the buffer and terminated.
    FormatNumber(1.0 / 3, 20, small, sizeof small);
    EXPECT_LT(std::strlen(small), sizeof small);
}

// A positive width pads on the left and a negative one on the right. A number longer than the
// width is not cut. Width and decimals are truncated to integers, so 2.9 and 1.9 act as 2 and 1.
TEST(NumberText, FixedPoint) {
    struct Case { double width, decimals, value; const char* text; };
    const Case cases[] = {
        {2, 0, 5, " 5"}, {2, 0, 12, "12"}, {2, 0, 123, "123"}, {6, 2, 3.14159, "  3.14"},
        {-6, 2, 3.14159, "3.14  "}, {2.9, 1.9, 7.25, "7.2"}, {0, 0, 2.5, "2"},
        {0, -3, 2.75, "3"},  // negative decimals read as none
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FormatNumberFixed(c.width, c.decimals, c.value).CStr(), c.text)
            << c.width << " " << c.decimals << " " << c.value;
    }
}

// Huge, negative, infinite and NaN arguments must all leave the length at most 511 and below the
// capacity.
TEST(NumberText, FixedPointNeverOverrunsItsBuffer) {
    struct Case { double width, decimals, value; };
    const Case cases[] = {
        {0, 2, 1e300}, {0, 400, 1e300}, {600, 0, 1}, {-600, 0, 1}, {2e9, 2e9, -1e308},
        {-3e9, 0, 5}, {0, 1e9, 1}, {INFINITY, INFINITY, NAN},
    };
    for (const Case& c : cases) {
        BasicString s = FormatNumberFixed(c.width, c.decimals, c.value);
        EXPECT_LE(s.Length(), 511) << c.width << " " << c.decimals << " " << c.value;
        EXPECT_LT(s.Length(), static_cast<int>(s.Capacity()));
    }
    // A long text is cut, not dropped: 1e300 starts with its digits.
    EXPECT_EQ(std::string(FormatNumberFixed(0, 2, 1e300).CStr()).substr(0, 2), "10");
    // A width of 600 still yields exactly 511 bytes.
    EXPECT_EQ(FormatNumberFixed(600, 0, 1).Length(), 511);
}

// ToNumber skips leading whitespace, stops at the first byte that cannot continue a number, and
// reads hex after 0x. It accepts spellings such as INF and -Infinity, and gives 0 when no number
// starts the text.
TEST(NumberText, ReadingTextsAsNumbers) {
    struct Case { const char* text; double value; };
    const Case cases[] = {
        {"", 0}, {"  12abc", 12}, {"abc", 0}, {"1e3", 1000}, {"-.5", -0.5}, {"0x10", 16},
        {"\t\n7", 7}, {"INF", INFINITY}, {"-Infinity", -INFINITY},
    };
    for (const Case& c : cases) EXPECT_EQ(BasicString(c.text).ToNumber(), c.value) << c.text;
    EXPECT_EQ(BasicString().ToNumber(), 0.0);
    EXPECT_TRUE(std::isnan(BasicString("nan").ToNumber()));
}

TEST(NumberText, LastSenderId) {
    // gLastSenderId is global, so the test restores the value it found.
    const int32_t saved = gLastSenderId;
    gLastSenderId = -42;
    EXPECT_STREQ(FormatLastSenderId().CStr(), "-42");
    gLastSenderId = 0;
    EXPECT_STREQ(FormatLastSenderId().CStr(), "0");
    gLastSenderId = saved;
}
