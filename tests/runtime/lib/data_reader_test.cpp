// DATA reading: one cursor for number and text reads, strtod for text items, error 20 at the end.
#include <gtest/gtest.h>

#include "runtime/lib/data_reader.h"
#include "runtime/string/basic_string.h"
#include "support/runtime_error_probe.h"

namespace {

class DataReader : public testing::Test {
protected:
    // gDataCursor is global; clearing it before and after each test makes every test start as if
    // no RESTORE had run.
    void SetUp() override { gDataCursor = nullptr; }
    void TearDown() override { gDataCursor = nullptr; }
};

}  // namespace

TEST_F(DataReader, NumbersAndTextsShareOneCursor) {
    const DataItem items[] = {{7, nullptr}, {0, "12abc"}, {0, "x"}};
    DataBlock block{items, 3, 5};
    RestoreData(block);
    // RestoreData leaves the block's index at 0, whatever the block was built with.
    EXPECT_EQ(block.index, 0);

    double number = -1;
    BasicString text;
    ReadDataNumber(number);
    EXPECT_EQ(number, 7);
    // The text item "12abc" read as a number gives 12, because strtod stops at the first character
    // that is not part of a number.
    ReadDataNumber(number);
    EXPECT_EQ(number, 12);
    ReadDataText(text);
    EXPECT_STREQ(text.CStr(), "x");

    // Once every item is read, error 20 is raised and the target keeps its last value.
    EXPECT_RUNTIME_ERROR(ReadDataNumber(number), 20);
    EXPECT_EQ(number, 12);  // left as it was
    EXPECT_RUNTIME_ERROR(ReadDataText(text), 20);
    EXPECT_STREQ(text.CStr(), "x");
}

TEST_F(DataReader, ItemConversions) {
    const DataItem items[] = {{0.25, nullptr}, {0, "  3.5e2"}, {0, "abc"}, {2, nullptr}, {0, ""}};
    DataBlock block{items, 5, 0};
    RestoreData(block);
    BasicString text;
    double number = -1;
    ReadDataText(text);
    // A number read as text loses its leading zero, so 0.25 becomes ".25"; then "  3.5e2" skips
    // its blanks and gives 350, and "abc" gives 0.
    EXPECT_STREQ(text.CStr(), ".25");
    ReadDataNumber(number);
    EXPECT_EQ(number, 350);
    ReadDataNumber(number);
    EXPECT_EQ(number, 0);
    ReadDataText(text);
    EXPECT_STREQ(text.CStr(), "2");
    ReadDataText(text);
    EXPECT_STREQ(text.CStr(), "");
}

TEST_F(DataReader, RestoreStartsTheBlockAgain) {
    const DataItem items[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}};
    DataBlock block{items, 3, 0};
    RestoreData(block);
    double number = 0;
    ReadDataNumber(number);
    ReadDataNumber(number);
    // A second RESTORE puts the cursor back on the first item, so the next read gives 1.
    RestoreData(block);
    ReadDataNumber(number);
    EXPECT_EQ(number, 1);
}

TEST_F(DataReader, ReadingBeforeAnyRestoreOrFromAnEmptyBlockEnds) {
    double number = 0;
    BasicString text;
    // With no cursor set, both reads raise error 20 instead of reading through a null pointer; an
    // empty block gives the same error.
    EXPECT_RUNTIME_ERROR(ReadDataNumber(number), 20);
    EXPECT_RUNTIME_ERROR(ReadDataText(text), 20);

    DataBlock empty{nullptr, 0, 0};
    RestoreData(empty);
    EXPECT_RUNTIME_ERROR(ReadDataNumber(number), 20);
}
