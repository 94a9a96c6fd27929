// String functions: case, trimming, hex dump, searching, parts of a text and replacing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/string/basic_string.h"
#include "runtime/string/string_functions.h"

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

TEST(StringFunctions, FirstCharCode) {
    EXPECT_EQ(FirstCharCode(BasicString()), 0);
    EXPECT_EQ(FirstCharCode(BasicString("")), 0);
    EXPECT_EQ(FirstCharCode(BasicString("\xC8z")), 200);
    EXPECT_EQ(FirstCharCode(BasicString("A")), 65);
}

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
    TrimControlTail(unowned);
    EXPECT_EQ(unowned.Length(), 0);
}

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
    SlashPath(s);
    EXPECT_STREQ(s.CStr(), "a/b/c");
    BasicString unowned;
    SlashPath(unowned);
    EXPECT_STREQ(unowned.CStr(), "");
}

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
    const BasicString replaced = ReplaceText(text, BasicString("b"), BasicString("xyz"));
    EXPECT_EQ(replaced.Length(), 1200);
    EXPECT_STREQ(replaced.CStr() + 1196, "axyz");
}
