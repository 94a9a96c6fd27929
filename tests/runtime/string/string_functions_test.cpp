// String functions: case, trimming, hex dump, searching, parts of a text and replacing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/string/basic_string.h"
#include "runtime/string/string_functions.h"

// Only A to Z and a to z change; the neighbours @, [, ` and {, and the byte 0xE4, stay as they
// are. The argument is unchanged because the result is a new string.
TEST(StringFunctions, CaseChangesOnlyAsciiLetters) {
    EXPECT_STREQ(LowerCase(BasicString("AbC-1")).CStr(), "abc-1");
    EXPECT_STREQ(UpperCase(BasicString("\xE4" "b")).CStr(), "\xE4" "B");
    EXPECT_STREQ(UpperCase(BasicString("az@[`{")).CStr(), "AZ@[`{");
    EXPECT_STREQ(LowerCase(BasicString("AZ@[`{")).CStr(), "az@[`{");
    EXPECT_STREQ(LowerCase(BasicString()).CStr(), "");
    const BasicString original("Keep");
    LowerCase(original);
    EXPECT_STREQ(original.CStr(), "Keep");
}

// Both the unowned and the empty string give 0, and the byte is read unsigned, so 0xC8 gives 200.
TEST(StringFunctions, FirstCharCode) {
    EXPECT_EQ(FirstCharCode(BasicString()), 0);
    EXPECT_EQ(FirstCharCode(BasicString("")), 0);
    EXPECT_EQ(FirstCharCode(BasicString("\xC8z")), 200);
    EXPECT_EQ(FirstCharCode(BasicString("A")), 65);
}

// Bytes below 32 are removed from the end only, stopping at the first other byte. So the space in
// "abc " and the inner tab in "a\tb" stay.
TEST(StringFunctions, TrimControlTail) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"abc \r\n", "abc "}, {"\r\n\t\x01", ""}, {"abc", "abc"}, {"", ""}, {"a\tb\x1F", "a\tb"},
        {"\xC8\n", "\xC8"},  // a byte above 127 is not a control byte
    };
    for (const Case& c : cases) {
        BasicString s(c.in);
        TrimControlTail(s);
        EXPECT_STREQ(s.CStr(), c.out) << c.in;
        EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.out)));
    }
    BasicString unowned;
    // An unowned string passes through with length 0.
    TrimControlTail(unowned);
    EXPECT_EQ(unowned.Length(), 0);
}

// Each byte becomes two uppercase hex digits, high nibble first, and a zero or negative count
// gives empty text. 300 bytes give 600 digits, past the 512 step. The last two bytes, 298 and 299,
// wrap to 0x2A and 0x2B.
TEST(StringFunctions, HexOfBytes) {
    const unsigned char bytes[] = {0x0F, 0xA0, 0x00, 0xFF};
    EXPECT_STREQ(HexOfBytes(bytes, 2).CStr(), "0FA0");
    EXPECT_STREQ(HexOfBytes(bytes, 4).CStr(), "0FA000FF");
    EXPECT_STREQ(HexOfBytes(bytes, 0).CStr(), "");
    EXPECT_STREQ(HexOfBytes(bytes, -3).CStr(), "");
    unsigned char many[300];
    for (int i = 0; i < 300; ++i) many[i] = static_cast<unsigned char>(i);
    const BasicString hex = HexOfBytes(many, 300);
    EXPECT_EQ(hex.Length(), 600);
    EXPECT_STREQ(hex.CStr() + 596, "2A2B");
}

TEST(StringFunctions, SlashPath) {
    BasicString s("a\\b\\c");
    // Each backslash becomes a forward slash, and an unowned string stays empty.
    SlashPath(s);
    EXPECT_STREQ(s.CStr(), "a/b/c");
    BasicString unowned;
    SlashPath(unowned);
    EXPECT_STREQ(unowned.CStr(), "");
}

// Both return a byte index or -1. FirstOf finds the first byte in the set and FirstNotOf the first
// byte outside it. An empty set matches no byte, so FirstNotOf then gives 0 for any non-empty
// text.
TEST(StringFunctions, FirstOfAndFirstNotOf) {
    struct Case { const char* text; const char* set; int32_t of, notOf; };
    const Case cases[] = {
        {"a,b", ",", 1, 0}, {",,a", ",", 0, 2}, {",,,", ",", 0, -1}, {"", ",", -1, -1},
        {"abc", "", -1, 0}, {"", "", -1, -1}, {"xyz", "zy", 1, 0}, {"ab", "\xC8", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstOf(c.text, c.set), c.of) << c.text << "|" << c.set;
        EXPECT_EQ(FirstNotOf(c.text, c.set), c.notOf) << c.text << "|" << c.set;
    }
}

// Each case runs through the four overloads that mix BasicString and C string arguments. The
// result is the index of the first match, an empty needle matches at 0 even in empty text, and
// matching is case-sensitive.
TEST(StringFunctions, FindTextInAllFourForms) {
    struct Case { const char* text; const char* needle; double at; };
    const Case cases[] = {
        {"abcabc", "bc", 1}, {"abc", "", 0}, {"", "", 0}, {"", "x", -1}, {"abc", "ABC", -1},
        {"ab", "abc", -1}, {"xxabab", "abab", 2},
    };
    for (const Case& c : cases) {
        const BasicString text(c.text), needle(c.needle);
        EXPECT_EQ(FindText(text, needle), c.at) << c.text << "|" << c.needle;
        EXPECT_EQ(FindText(text, c.needle), c.at);
        EXPECT_EQ(FindText(c.text, needle), c.at);
        EXPECT_EQ(FindText(c.text, c.needle), c.at);
    }
    EXPECT_EQ(FindText(BasicString(), BasicString()), 0);
}

// start and count are doubles. The cases give an empty part for a negative or NaN start or count,
// a count of zero or less, or a start at or past the end. An oversized count is clipped at the end
// of the text.
TEST(StringFunctions, Substring) {
    struct Case { double start, count; const char* part; };
    const Case cases[] = {
        {0, 3, "abc"}, {4, 10, "ef"}, {6, 1, ""}, {-1, 3, ""}, {2, 0, ""}, {2, -1, ""},
        {2.5, 10, "cde"}, {1.5, 2, "bc"}, {0, 6, "abcdef"}, {0, 1e12, "abcdef"}, {7, 2, ""},
        {5.5, 10, ""}, {0.5, 5.9, "abcde"}, {NAN, 2, ""}, {1, NAN, ""}, {-1e12, 1e12, ""},
    };
    const BasicString text("abcdef");
    for (const Case& c : cases) {
        EXPECT_STREQ(Substring(text, c.start, c.count).CStr(), c.part) << c.start << " " << c.count;
    }
    EXPECT_STREQ(Substring(BasicString(), 0, 5).CStr(), "");
}

// The result is a new string in which each non-overlapping match is replaced. Scanning resumes in
// the source after each match, so "abb" with ab replaced by a gives "ab", and the new "ab" is not
// replaced again. An empty search leaves the text unchanged.
TEST(StringFunctions, ReplaceText) {
    struct Case { const char* text; const char* search; const char* replacement; const char* out; };
    const Case cases[] = {
        {"aaa", "a", "bb", "bbbbbb"}, {"abab", "ab", "x", "xx"}, {"abb", "ab", "a", "ab"},
        {"abc", "b", "", "ac"}, {"abc", "x", "y", "abc"}, {"abc", "", "y", "abc"},
        {"", "", "", ""}, {"aaaa", "aa", "ba", "baba"},  // same length, in place
        {"aXbXc", "X", "\\", "a\\b\\c"}, {"", "a", "b", ""}, {"abc", "abc", "", ""},
        {"aaa", "aa", "a", "aa"},  // no overlapping matches
    };
    for (const Case& c : cases) {
        const BasicString text(c.text);
        EXPECT_STREQ(ReplaceText(text, BasicString(c.search), BasicString(c.replacement)).CStr(),
                     c.out)
            << c.text << "|" << c.search << "|" << c.replacement;
        EXPECT_STREQ(text.CStr(), c.text);  // the caller's string does not change
    }
    EXPECT_STREQ(ReplaceText(BasicString(), BasicString("a"), BasicString("b")).CStr(), "");
}

TEST(StringFunctions, ReplaceTextGrowsPastOneBuffer) {
    BasicString text;
    for (int i = 0; i < 300; ++i) text.Append("ab");
    // 300 copies of "ab", with each b turned into three bytes, give 300 × 4 = 1200 bytes, well
    // past one 512-byte buffer.
    const BasicString replaced = ReplaceText(text, BasicString("b"), BasicString("xyz"));
    EXPECT_EQ(replaced.Length(), 1200);
    EXPECT_STREQ(replaced.CStr() + 1196, "axyz");
}

namespace {

using namespace std::string_literals;

// Builds a string from counted bytes so that zero bytes are kept.
BasicString Bytes(const std::string& bytes) {
    BasicString text("");
    text.AppendBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return text;
}

// Reads the counted bytes back, zero bytes included.
std::string BytesOf(const BasicString& text) { return std::string(text.Data(), static_cast<size_t>(text.Length())); }

// A function's result as bytes, given texts that hold zero bytes.
struct ZeroByteCase {
    const char* name;
    // Produces the result as bytes, or as std::to_string text for functions that return numbers.
    std::function<std::string()> run;
    std::string expected;
};

}  // namespace

// A string's text is its counted bytes: a zero byte inside is a byte like any other, read and
// written only inside the buffer (under the sanitizers, a read past it fails the test).
TEST(StringFunctions, ZeroBytesAreBytesLikeAnyOther) {
    // Eleven bytes, with zeros at indexes 2, 7 and 10, a backslash at 4 and a carriage return at
    // 9. Each function therefore meets a zero both inside the text and at its end.
    const BasicString text = Bytes("Ab\0C\\d,\0e\r\0"s);
    const ZeroByteCase cases[] = {
        {"LowerCase", [&] { return BytesOf(LowerCase(text)); }, "ab\0c\\d,\0e\r\0"s},
        {"UpperCase", [&] { return BytesOf(UpperCase(text)); }, "AB\0C\\D,\0E\r\0"s},
        {"FirstCharCode", [] { return std::to_string(FirstCharCode(Bytes("\0a"s))); }, std::to_string(0.0)},
        {"TrimControlTail",
         [&] {
             BasicString trimmed(text);
             // The control tail here is the carriage return plus the final zero byte, and both go.
             TrimControlTail(trimmed);
             return BytesOf(trimmed);
         },
         "Ab\0C\\d,\0e"s},
        {"HexOfBytes",
         [&] { return BytesOf(HexOfBytes(reinterpret_cast<const unsigned char*>(text.Data()), text.Length())); },
         "416200435C642C00650D00"},
        {"SlashPath",
         [&] {
             BasicString path(text);
             // Only the backslash at index 4 changes; the zero bytes are kept.
             SlashPath(path);
             return BytesOf(path);
         },
         "Ab\0C/d,\0e\r\0"s},
        {"FindTextPastAZero", [&] { return std::to_string(FindText(text, Bytes("\0e"s))); }, std::to_string(7.0)},
        {"FindTextOfACString", [&] { return std::to_string(FindText(text, "d,")); }, std::to_string(5.0)},
        {"FindTextInACString", [] { return std::to_string(FindText("ab", Bytes("b\0"s))); }, std::to_string(-1.0)},
        {"Substring", [&] { return BytesOf(Substring(text, 2, 4)); }, "\0C\\d"s},
        {"ReplaceTextShorter", [&] { return BytesOf(ReplaceText(text, Bytes("\0"s), "")); }, "AbC\\d,e\r"s},
        {"ReplaceTextSameLength", [&] { return BytesOf(ReplaceText(text, Bytes("\0e"s), "xy")); }, "Ab\0C\\d,xy\r\0"s},
        {"ReplaceTextLonger", [&] { return BytesOf(ReplaceText(text, "b", Bytes("\0\0"s))); }, "A\0\0\0C\\d,\0e\r\0"s},
        {"ReplaceTextNotFound", [&] { return BytesOf(ReplaceText(text, Bytes("\0x"s), "y")); }, BytesOf(text)},
        {"Join", [&] { return BytesOf(text + Bytes("\0z"s)); }, "Ab\0C\\d,\0e\r\0\0z"s},
        {"ToNumber", [] { return std::to_string(Bytes("12\0" "34"s).ToNumber()); }, std::to_string(12.0)},
    };
    // Each case reports its own name, so one wrong result does not hide the others.
    for (const ZeroByteCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

// Replacing stays linear in the text: a 100 KB text with 50,000 occurrences takes two passes and
// one allocation of the result (it once regrew the result every 512 bytes).
TEST(StringFunctions, ReplaceTextInALargeText) {
    std::string large;
    // Each piece is "a" plus a zero byte: 100,000 bytes holding 50,000 zeros. Each zero becomes
    // three bytes, giving 50,000 × 4 = 200,000.
    for (int i = 0; i < 50000; ++i) large += "a\0"s;
    const BasicString replaced = ReplaceText(Bytes(large), Bytes("\0"s), "xyz");
    EXPECT_EQ(replaced.Length(), 200000);
    EXPECT_EQ(BytesOf(replaced).substr(0, 8), "axyzaxyz");
}
