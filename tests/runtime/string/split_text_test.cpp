// Splitting texts into string arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/array/string_array.h"
#include "runtime/string/split_text.h"

namespace {

struct SplitCase {
    const char* text;
    const char* delimiters;
    std::vector<std::string> fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text)) << " split at " << testing::PrintToString(std::string(c.delimiters));
}

class Split : public testing::TestWithParam<SplitCase> {};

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

TEST(SplitText, ManyFieldsGrowTheListPastItsFirstBlock) {
    BasicString text;
    for (int i = 0; i < 600; ++i) {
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
    const auto field = [](const BasicString& s) { return std::string(s.Data(), static_cast<size_t>(s.Length())); };
    StringArray target;
    ASSERT_EQ(SplitText(bytes(std::string("a\0b,c\0", 6)), target, BasicString(",")), 2);
    EXPECT_EQ(field(target.At(0)), std::string("a\0b", 3));
    EXPECT_EQ(field(target.At(1)), std::string("c\0", 2));
    ASSERT_EQ(SplitText(bytes(std::string("\0a\0\0b", 5)), target, bytes(std::string("\0", 1))), 2);
    EXPECT_EQ(field(target.At(0)), "a");
    EXPECT_EQ(field(target.At(1)), "b");
}
