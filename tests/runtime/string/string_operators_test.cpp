// Joining and comparing strings, C strings and numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "runtime/string/basic_string.h"

// A number never turns into a string implicitly; a literal 0 picks no C-string constructor.
static_assert(!std::is_convertible<int, BasicString>::value, "int converts implicitly");
static_assert(!std::is_convertible<double, BasicString>::value, "double converts implicitly");
static_assert(!std::is_convertible<float, BasicString>::value, "float converts implicitly");
// Only C strings convert implicitly, which is what lets "<" + abc and abc + "def" below resolve to
// the string operators rather than to a number join.
static_assert(std::is_convertible<const char*, BasicString>::value, "literals convert");
static_assert(!std::is_convertible<std::nullptr_t, BasicString>::value, "null converts");

// The expected texts show how numbers are written: no zero before the point (0.5 gives ".5"),
// trailing zeros dropped (2.0f gives "2"), negative zero as "0", up to ten significant digits so
// 0.1f gives ".1000000015", and large values such as 1e20 in exponent form.
TEST(StringJoin, TextsAndNumbers) {
    const BasicString abc("abc"), x("x"), v("v"), n("n="), empty;
    struct Case { BasicString result; const char* text; };
    const Case cases[] = {
        {abc + 5, "abc5"},
        {0.5 + x, ".5x"},
        {v + -0.5, "v-.5"},
        {n + 1e20, "n=1.000000000e+20"},
        {0.1f + empty, ".1000000015"},
        {abc + abc, "abcabc"},
        {abc + "def", "abcdef"},
        {"<" + abc, "<abc"},
        {7 + x, "7x"},
        {x + 2.0f, "x2"},
        {abc + -0.0, "abc0"},
        {JoinText("a", "b"), "ab"},
        {JoinText("a", 1), "a1"},
        {JoinText("a", 0.25), "a.25"},
        {JoinText("a", 0.1f), "a.1000000015"},
        {JoinText(-3, "b"), "-3b"},
        {JoinText(1.5, "b"), "1.5b"},
        {JoinText(0.5f, "b"), ".5b"},
    };
    // EXPECT_STREQ compares the text contents; each result was built when the array was
    // initialised.
    for (const Case& c : cases) EXPECT_STREQ(c.result.CStr(), c.text);
    // abc appears as an operand in several cases, so this shows that + builds a new string and
    // never appends to its left operand.
    EXPECT_STREQ(abc.CStr(), "abc");  // operands unchanged
}

TEST(StringJoin, EmptyJoinOwnsABuffer) {
    BasicString joined = BasicString() + BasicString();
    // Even a join that writes nothing gives a string with a 512-byte buffer, so a change in how
    // the join sizes its result shows up here.
    EXPECT_EQ(joined.Capacity(), 512u);
    EXPECT_EQ(joined.Length(), 0);
}

TEST(StringJoin, AppendNumberInPlace) {
    BasicString a("a");
    // += hands back a reference to its left operand itself, checked by address, so appends can be
    // chained.
    const BasicString* same = &(a += 7);
    EXPECT_EQ(same, &a);
    EXPECT_STREQ(a.CStr(), "a7");
    a += 0.5;
    a += 0.1f;
    // += writes numbers in the same form as +: "a" then "7", ".5" and ".1000000015".
    EXPECT_STREQ(a.CStr(), "a7.5.1000000015");
}

TEST(StringCompare, ByteOrder) {
    struct Case { const char* left; const char* right; int order; };
    // Bytes compare as unsigned values: "B" sorts before "a", a byte above 127 sorts after "~",
    // and a prefix sorts before any longer text.
    const Case cases[] = {
        {"abc", "abd", -1}, {"ab", "abc", -1}, {"B", "a", -1}, {"\xC8", "~", 1},
        {"abc", "abc", 0}, {"", "", 0}, {"", "a", -1},
    };
    for (const Case& c : cases) {
        const BasicString l(c.left), r(c.right);
        // The operators are checked against these double flags; each negated form is expected as
        // 1.0 minus a flag.
        const double lt = c.order < 0, gt = c.order > 0, eq = c.order == 0;
        // The streamed operands name the failing case in the message.
        EXPECT_EQ(l < r, lt) << c.left << " " << c.right;
        EXPECT_EQ(l > r, gt);
        EXPECT_EQ(l == r, eq);
        EXPECT_EQ(l != r, 1.0 - eq);
        EXPECT_EQ(l <= r, 1.0 - gt);
        EXPECT_EQ(l >= r, 1.0 - lt);
        // Mixed forms (string with C string on either side) and the Text* functions on two C
        // strings must agree with the string-to-string operators.
        EXPECT_EQ(l < c.right, lt);
        EXPECT_EQ(c.left < r, lt);
        EXPECT_EQ(l == c.right, eq);
        EXPECT_EQ(c.left >= r, 1.0 - lt);
        EXPECT_EQ(TextLess(c.left, c.right), lt);
        EXPECT_EQ(TextGreater(c.left, c.right), gt);
        EXPECT_EQ(TextEqual(c.left, c.right), eq);
        EXPECT_EQ(TextNotEqual(c.left, c.right), 1.0 - eq);
        EXPECT_EQ(TextLessEqual(c.left, c.right), 1.0 - gt);
        EXPECT_EQ(TextGreaterEqual(c.left, c.right), 1.0 - lt);
        // CompareText may return any magnitude, so only its sign is folded to -1, 0 or 1 and
        // checked.
        const int three = CompareText(l, c.right);
        EXPECT_EQ((three > 0) - (three < 0), c.order);
    }
}

TEST(StringCompare, UnownedStringIsTheEmptyText) {
    // A default-constructed string owns no text, yet it compares equal to "" and below "a", as
    // empty text does.
    EXPECT_EQ(BasicString() == BasicString(""), 1.0);
    EXPECT_EQ(BasicString() < "a", 1.0);
}

TEST(StringCompare, EqualityChecksLengthsFirst) {
    BasicString a("abc"), b("abc");
    b.Truncate(1);       // b is "a" ...
    b.SetCharAt(1, 'b');  // ... its bytes say "abc" again, its length still says 1
    b.SetCharAt(2, 'c');
    // == sees lengths 3 and 1 and answers 0 without reaching the bytes.
    EXPECT_EQ(a == b, 0.0);
    EXPECT_EQ(a != b, 0.0);  // the other forms read the bytes only
}

TEST(StringCompare, WithNumbers) {
    struct Case { const char* text; double number; int order; };  // order 2: unordered (NaN)
    // A text is read by its leading numeric part: "12abc" is 12, "" and "abc" are 0, exponent and
    // 0x forms are parsed, and "nan" gives NaN.
    const Case cases[] = {
        {"12abc", 12, 0}, {"", 0, 0}, {"abc", 0, 0}, {"1e2", 100, 0}, {"0x10", 16, 0},
        {"3", 2.5, 1}, {"3", 4, -1}, {"-1", 0, -1}, {"nan", 5, 2}, {"5", NAN, 2},
    };
    for (const Case& c : cases) {
        const BasicString s(c.text);
        // For a NaN case eq, lt and gt all stay 0, so every comparison except != is false.
        const double eq = c.order == 0, lt = c.order == -1, gt = c.order == 1;
        // At most one of eq, lt and gt is 1, so each sum is 0 or 1.
        const double le = eq + lt, ge = eq + gt, ne = 1.0 - eq;
        EXPECT_EQ(s == c.number, eq) << c.text << " " << c.number;
        EXPECT_EQ(s != c.number, ne);
        EXPECT_EQ(s < c.number, lt);
        EXPECT_EQ(s > c.number, gt);
        EXPECT_EQ(s <= c.number, le);
        EXPECT_EQ(s >= c.number, ge);
        // With the number on the left the order mirrors: number > s holds exactly when s < number.
        EXPECT_EQ(c.number > s, lt);
        EXPECT_EQ(c.number <= s, ge);
        // Every number in the table is exact as a float, so the float form must give the same
        // equality.
        EXPECT_EQ(static_cast<float>(c.number) == s, eq);
        EXPECT_EQ(TextNumberLess(c.text, c.number), lt);
        EXPECT_EQ(TextNumberNotEqual(c.text, c.number), ne);
        EXPECT_EQ(NumberTextGreaterEqual(c.number, c.text), le);
        EXPECT_EQ(NumberTextEqual(c.number, c.text), eq);
        // CompareTextNumber gives 0 for an unordered pair, the same answer as for equal values.
        EXPECT_EQ(CompareTextNumber(s, c.number), c.order == 2 ? 0 : c.order);
    }
    const BasicString abc("abc"), twelve("12");
    // "abc" reads as 0, so != 0 is false.
    EXPECT_EQ(abc != 0, 0.0);
    EXPECT_EQ(twelve == 12, 1.0);
    EXPECT_EQ(13 > twelve, 1.0);
    EXPECT_EQ(twelve < 12.5f, 1.0);
    EXPECT_EQ(BasicString("nan") != 5, 1.0);
}
