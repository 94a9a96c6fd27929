// BasicString storage: ownership states, the 512-byte growth rule, direct buffer access and
// copies whose source lies inside the target's own buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/string/basic_string.h"

// A default string has no buffer of its own. Data points at the shared gEmptyStringBuffer, so
// every read gives an empty text and CharAt(0) gives 0.
TEST(BasicString, DefaultStringOwnsNothing) {
    BasicString s;
    EXPECT_EQ(s.Capacity(), 0u);
    EXPECT_FALSE(s.OwnsBuffer());
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(s.LengthValue(), 0.0);
    EXPECT_EQ(s.Data(), gEmptyStringBuffer);
    EXPECT_EQ(s.CharAt(0), 0u);
}

// Copying, appending or assigning allocates the 512-byte minimum even for empty text, while the
// empty source keeps capacity 0.
TEST(BasicString, EveryCopyOwnsABufferEvenForEmptyText) {
    BasicString empty;
    BasicString copy(empty);
    EXPECT_EQ(copy.Capacity(), 512u);
    EXPECT_EQ(copy.Length(), 0);

    BasicString fromLiteral("");
    EXPECT_EQ(fromLiteral.Capacity(), 512u);

    BasicString appended;
    appended.Append("");
    EXPECT_EQ(appended.Capacity(), 512u);
    BasicString appendedString;
    appendedString.Append(BasicString());
    EXPECT_EQ(appendedString.Capacity(), 512u);

    BasicString assigned;
    assigned = empty;
    EXPECT_EQ(assigned.Capacity(), 512u);
    EXPECT_EQ(empty.Capacity(), 0u);
}

// Capacity steps in multiples of 512 to the smallest one above the requested length. So 511 fits
// in 512, 512 needs 1024, 1024 needs 1536 and 2000 gives 2048. A smaller second request leaves the
// capacity unchanged.
TEST(BasicString, ReserveGrowsOnlyWhenTheLengthReachesTheCapacity) {
    struct Case { uint32_t first, second, capacity; };
    const Case cases[] = {
        {511, 0, 512}, {512, 0, 1024}, {511, 511, 512}, {511, 512, 1024},
        {0, 1023, 1024}, {1024, 100, 1536}, {2000, 10, 2048},
    };
    for (const Case& c : cases) {
        BasicString s;
        s.Reserve(c.first);
        s.Reserve(c.second);
        EXPECT_EQ(s.Capacity(), c.capacity) << c.first << " then " << c.second;
    }
}

TEST(BasicString, GrowthKeepsTheText) {
    BasicString s("abc");
    ASSERT_EQ(s.Capacity(), 512u);
    s.Reserve(512);
    EXPECT_EQ(s.Capacity(), 1024u);
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_EQ(s.Length(), 3);
}

// The length must stay below the capacity, so the 512th byte forces one step to 1024, which then
// holds all 600 bytes.
TEST(BasicString, AppendingAcrossTheBoundaryReallocatesOnce) {
    BasicString s;
    std::string expected;
    for (int i = 0; i < 600; ++i) {
        s.Append("x");
        expected += 'x';
    }
    EXPECT_EQ(s.Capacity(), 1024u);
    EXPECT_EQ(s.CStr(), expected);
    EXPECT_EQ(s.Length(), 600);
}

// AssignExact sizes the buffer to the text plus one byte: 4 for "abc" and 1 for an empty text. The
// next append grows it back to the 512 step.
TEST(BasicString, AssignExactKeepsOnlyTheText) {
    BasicString s("a longer text first");
    s.AssignExact("abc");
    EXPECT_EQ(s.Capacity(), 4u);
    EXPECT_STREQ(s.CStr(), "abc");
    s.Append("d");
    EXPECT_EQ(s.Capacity(), 512u);
    EXPECT_STREQ(s.CStr(), "abcd");

    BasicString empty;
    empty.AssignExact("");
    EXPECT_EQ(empty.Capacity(), 1u);
    EXPECT_STREQ(empty.CStr(), "");
}

// Truncating past the length leaves the text alone. On an unowned string, the shared empty buffer
// still reads as empty afterwards.
TEST(BasicString, TruncateAndUpdateLength) {
    BasicString s("abcdef");
    s.Truncate(3);
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_EQ(s.Length(), 3);

    BasicString t("abc");
    t.Truncate(10);
    EXPECT_STREQ(t.CStr(), "abc");
    EXPECT_EQ(t.Length(), 3);

    BasicString unowned;
    unowned.Truncate(0);
    EXPECT_EQ(unowned.Data(), gEmptyStringBuffer);
    EXPECT_STREQ(gEmptyStringBuffer, "");

    BasicString u;
    // GetBuffer hands out writable storage for the requested size, and UpdateLength then recounts
    // the length from the bytes written into it.
    char* buffer = u.GetBuffer(100);
    std::memcpy(buffer, "hello", 6);
    u.UpdateLength();
    EXPECT_EQ(u.Length(), 5);
    EXPECT_STREQ(u.CStr(), "hello");
}

// With no zero byte anywhere in the buffer, UpdateLength counts no further than the capacity,
// which is 512 here for a request of 10.
TEST(BasicString, UpdateLengthStopsAtTheCapacity) {
    BasicString s;
    char* buffer = s.GetBuffer(10);
    std::memset(buffer, 'z', s.Capacity());
    s.UpdateLength();
    EXPECT_EQ(s.Length(), 512);
}

TEST(BasicString, CharAccess) {
    BasicString s("a\xC8z");
    // CharAt reads bytes as unsigned, so 0xC8 gives 200 rather than a negative value.
    EXPECT_EQ(s.CharAt(1), 200u);
    s.SetCharAt(0, 'b');
    EXPECT_STREQ(s.CStr(), "b\xC8z");
    EXPECT_EQ(s.Length(), 3);
}

TEST(BasicString, PrintWritesTheTextWithoutALineEnd) {
    testing::internal::CaptureStdout();
    BasicString("abc").Print();
    // An unowned string prints nothing, so the captured output is only the first text.
    BasicString().Print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc");
}

TEST(BasicString, MoveLeavesTheSourceUnowned) {
    BasicString source("moved");
    // After a move, the source falls back to the unowned empty state and can take a value again.
    BasicString target(std::move(source));
    EXPECT_STREQ(target.CStr(), "moved");
    EXPECT_FALSE(source.OwnsBuffer());  // NOLINT: checking the moved-from state on purpose
    EXPECT_STREQ(source.CStr(), "");
    source = std::move(target);
    EXPECT_STREQ(source.CStr(), "moved");
}

// Sources that alias the target: the buffer may be replaced before the source is read.
TEST(BasicString, SelfAppendAndAssignWork) {
    BasicString s("abc");
    s.Append(s);
    EXPECT_STREQ(s.CStr(), "abcabc");

    BasicString big(std::string(400, 'q').c_str());
    big.Append(big);  // 800 bytes: the buffer grows while the source is its old text
    EXPECT_EQ(big.CStr(), std::string(800, 'q'));
    big.Append(big.CStr() + 700);  // a tail of itself, no growth
    EXPECT_EQ(big.CStr(), std::string(900, 'q'));
    big.Append(big.CStr());  // 1800: grows
    EXPECT_EQ(big.CStr(), std::string(1800, 'q'));

    BasicString t("hello world");
    // The source points into the string's own text, so the tail must be read before the old text
    // is overwritten.
    t.Assign(t.CStr() + 6);
    EXPECT_STREQ(t.CStr(), "world");
    t.Assign(t);
    EXPECT_STREQ(t.CStr(), "world");
    t = t;
    EXPECT_STREQ(t.CStr(), "world");

    BasicString u("xyz");
    // AssignExact from its own tail shrinks the capacity to 3: two bytes plus one.
    u.AssignExact(u.CStr() + 1);
    EXPECT_STREQ(u.CStr(), "yz");
    EXPECT_EQ(u.Capacity(), 3u);

    BasicString v("ab");
    // v += v doubles "ab" to "abab", and appending its own CStr doubles it again.
    v += v;
    v += v.CStr();
    EXPECT_STREQ(v.CStr(), "abababab");
}

// A null C string reads as empty in the constructor, Append and Assign alike.
TEST(BasicString, NullTextsReadAsEmpty) {
    const char* none = nullptr;
    BasicString s(none);
    EXPECT_STREQ(s.CStr(), "");
    s.Append(none);
    s.Assign(none);
    EXPECT_EQ(s.Length(), 0);
}

namespace {

// Reads a string from its own destructor at exit, as a static destroyed later than the string.
struct ExitReader {
    // Stays null unless the test sets it, so an unused reader prints nothing.
    const BasicString* text = nullptr;
    ~ExitReader() {
        if (text != nullptr) std::fprintf(stderr, "read at exit: [%s] %d\n", text->CStr(), text->Length());
    }
};

}  // namespace

// The destructor's resets must survive optimisation: without them CStr would answer the freed
// buffer to a reader that outlives the string.
TEST(BasicStringDeathTest, ADestroyedStaticReadsAsEmptyText) {
    // EXPECT_EXIT runs the block in a child process, where std::exit runs the statics' destructors
    // in reverse order of construction. The regex escapes the brackets, so it expects an empty
    // text of length 0.
    EXPECT_EXIT(
        {
            static ExitReader reader;  // made first, so destroyed after the string
            static BasicString text("text of a string destroyed before its reader");
            reader.text = &text;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "read at exit: \\[\\] 0\n");
}
