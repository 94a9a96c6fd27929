// Splitting texts into string arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "runtime/array/string_array.h"
#include "runtime/string/split_text.h"

namespace {

// A text, its delimiter set and the fields expected from splitting it.
struct SplitCase {
    const char* text;
    const char* delimiters;
    std::vector<std::string> fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text)) << " split at " << testing::PrintToString(std::string(c.delimiters));
}

class Split : public testing::TestWithParam<SplitCase> {};

// The target starts with five elements and an old value at index 4. The checks show that the split
// replaces the array: its size becomes the field count, an empty result leaves zero dimensions,
// and the source text is not touched.
TEST_P(Split, Fields) {
    const SplitCase& c = GetParam();
    StringArray target;
    target.Dimension(5, 0, 0, 0);
    target.At(4) = "old";
    const BasicString text(c.text);
    const double n = SplitText(text, target, BasicString(c.delimiters));
    ASSERT_EQ(n, static_cast<double>(c.fields.size())) << c.text;
    EXPECT_EQ(target.d1, static_cast<int32_t>(c.fields.size()));
    EXPECT_EQ(target.dimensions, c.fields.empty() ? 0 : 1);
    for (size_t i = 0; i < c.fields.size(); ++i) {
        EXPECT_EQ(target.At(static_cast<int32_t>(i)).CStr(), c.fields[i]) << c.text << " #" << i;
    }
    EXPECT_STREQ(text.CStr(), c.text);
}

// A run of delimiters before more text counts as one separator. Once only delimiters remain, each
// one ends an empty field. So "a,,b" gives a and b, while "a,," gives a and one empty field. An
// empty set gives the whole text, and an empty text gives no fields.
const SplitCase kCases[] = {
    {"a,b,c", ",", {"a", "b", "c"}},
    {"a,,b", ",", {"a", "b"}},
    {",a", ",", {"a"}},
    {"a,", ",", {"a"}},
    {"a,,", ",", {"a", ""}},
    {"a,,,", ",", {"a", "", ""}},
    {",", ",", {""}},
    {",,", ",", {"", ""}},
    {"", ",", {}},
    {"abc", "", {"abc"}},
    {"", "", {}},
    {" key = value ;", " =;", {"key", "value", ""}},
    {"x\xC8y", "\xC8", {"x", "y"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, Split, testing::ValuesIn(kCases));

}  // namespace

// 600 fields outgrow the array's first block, and the array ends with a capacity of 640.
TEST(SplitText, ManyFieldsGrowTheListPastItsFirstBlock) {
    BasicString text;
    for (int i = 0; i < 600; ++i) {
        // Appending an int adds its decimal text, building "0;1;...;599;". The trailing delimiter
        // adds no field, so the count is 600.
        text += i;
        text.Append(";");
    }
    StringArray target;
    EXPECT_EQ(SplitText(text, target, BasicString(";")), 600);
    EXPECT_STREQ(target.At(0).CStr(), "0");
    EXPECT_STREQ(target.At(511).CStr(), "511");
    EXPECT_STREQ(target.At(599).CStr(), "599");
    EXPECT_EQ(target.capacity, 640);
}

// Zero bytes are bytes of the text and of the delimiter set like any other.
TEST(SplitText, ZeroBytesSplitAndStayInFields) {
    const auto bytes = [](const std::string& s) {
        BasicString text("");
        text.AppendBytes(s.data(), static_cast<uint32_t>(s.size()));
        return text;
    };
    // Fields are read by their length, not up to a zero byte.
    const auto field = [](const BasicString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); };
    StringArray target;
    ASSERT_EQ(SplitText(bytes(std::string("a\0b,c\0", 6)), target, BasicString(",")), 2);
    EXPECT_EQ(field(target.At(0)), std::string("a\0b", 3));
    EXPECT_EQ(field(target.At(1)), std::string("c\0", 2));
    // With a zero byte as the only delimiter, the leading zero is skipped and the pair between a
    // and b acts as one separator.
    ASSERT_EQ(SplitText(bytes(std::string("\0a\0\0b", 5)), target, bytes(std::string("\0", 1))), 2);
    EXPECT_EQ(field(target.At(0)), "a");
    EXPECT_EQ(field(target.At(1)), "b");
}

namespace {

// The splitter as it first stood, kept as the model: for each field it searches the rest of the
// text for a byte outside the set and then for a byte inside it, each search walking the set.
std::vector<std::string> ModelSplit(const std::string& text, const std::string& set) {
    // A byte is a delimiter when it appears anywhere in the set, so an empty set matches nothing.
    const auto isDelimiter = [&set](char c) { return std::find(set.begin(), set.end(), c) != set.end(); };
    std::vector<std::string> fields;
    auto cursor = text.begin();
    for (;;) {
        auto start = std::find_if_not(cursor, text.end(), isDelimiter);
        // When only delimiters remain, the field starts at the cursor, so the next delimiter
        // closes an empty field.
        if (start == text.end()) start = cursor;
        const auto stop = std::find_if(start, text.end(), isDelimiter);
        if (stop != text.end()) {
            fields.emplace_back(start, stop);
            cursor = stop + 1;
        } else {
            // Text after the last delimiter becomes the final field. Nothing is added when the
            // cursor has reached the end.
            if (start != text.end()) fields.emplace_back(start, text.end());
            break;
        }
    }
    return fields;
}

// Builds a string from counted bytes so that zero bytes are kept.
BasicString Bytes(const std::string& s) {
    BasicString text("");
    text.AppendBytes(s.data(), static_cast<uint32_t>(s.size()));
    return text;
}

}  // namespace

// Seeded texts over small alphabets (zero and high bytes included), with runs of delimiters at
// the start, in the middle and at the end, split by seeded sets: the same fields as the model.
TEST(SplitText, SameFieldsAsTheRescanningSplitter) {
    // A fixed seed makes every trial repeat from run to run.
    std::mt19937 random(20261215);
    // The explicit length of 8 keeps the zero byte and the two high bytes in the alphabet.
    const std::string alphabet("ab,; \0\xC8\xFF", 8);
    for (int trial = 0; trial < 4000; ++trial) {
        const size_t length = random() % 40;
        // The text draws only from the first letters characters, so some trials use as few as one
        // byte value.
        const size_t letters = 1 + random() % alphabet.size();
        std::string text;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % letters];
        std::string set;
        // The set holds 0 to 3 bytes drawn from the whole alphabet, duplicates allowed, so empty
        // sets are covered too.
        for (size_t i = random() % 4; i > 0; --i) set += alphabet[random() % alphabet.size()];
        SCOPED_TRACE(testing::Message() << "trial " << trial);

        StringArray target;
        const double n = SplitText(Bytes(text), target, Bytes(set));
        const std::vector<std::string> expected = ModelSplit(text, set);
        ASSERT_EQ(n, static_cast<double>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const BasicString& field = target.At(static_cast<int32_t>(i));
            ASSERT_EQ(std::string(field.Data(), static_cast<size_t>(field.Length())), expected[i]) << i;
        }
    }
}
