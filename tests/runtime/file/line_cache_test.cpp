// The line-file cache: lines by number, their answers and recorded errors, the write-back when
// another file is named or the cache is flushed, and the bounds of its fixed line slots.
#include <gtest/gtest.h>

#include <string>

#include "runtime/archive/shoebox.h"
#include "runtime/file/line_cache.h"
#include "support/runtime_error_probe.h"
#include "runtime/file/scratch_folder.h"
#include "text_file_scratch.h"

namespace {

class LineCacheTest : public testing::Test {
protected:
    // Flushing writes back any change and forgets the file, so every test starts with the global
    // cache empty.
    void TearDown() override { FlushLineCache(); }

    // Returns the cache's answer as text: on a miss that is NO_DATA or NO_FILE, never an empty
    // string.
    std::string ReadText(const std::string& path, double line) {
        BasicString text;
        ReadLineFileText(path.c_str(), line, text);
        return text.CStr();
    }

    // Any EndProgram fails the test: the cache only records its errors.
    RuntimeErrorProbe probe;
    TextFileScratch scratch;
};

TEST_F(LineCacheTest, ReadsLinesByNumber) {
    const std::string path = scratch.Write("abc.txt", "a\r\nb\r\nc\r\n");
    struct Case {
        double line;
        const char* text;
        double error;
    };
    const Case cases[] = {
        {1, "b", 0}, {0, "a", 0}, {2.9, "c", 0}, {-0.5, "a", 0},
        {3, "NO_DATA", 0}, {255, "NO_DATA", 0}, {256, "NO_DATA", 7}, {-1, "NO_DATA", 7}, {1e10, "NO_DATA", 7},
    };
    for (const Case& c : cases) {
        // Reset for each case, so any recorded error belongs to that case.
        gErrorNumber = 0;
        EXPECT_EQ(ReadText(path, c.line), c.text) << c.line;
        EXPECT_EQ(gErrorNumber, c.error) << c.line;
    }
    // maxLine is the index of the last line: 2 for three lines.
    EXPECT_EQ(gLineCache->maxLine, 2);
}

TEST_F(LineCacheTest, LineEndsAndControlBytes) {
    struct Case {
        const char* bytes;
        int line;
        const char* text;
    };
    // A tab just before CR LF is dropped, a lone CR inside a line stays, and a final CR with no LF
    // goes. An empty line answers NO_DATA, and leading and trailing blanks stay.
    const Case cases[] = {
        {"abc\t\r\nx", 0, "abc"},
        {"a\rb\nx", 0, "a\rb"},
        {"one\ntwo\r", 1, "two"},
        {"one\n\n", 1, "NO_DATA"},
        {"  lead \ntail", 0, "  lead "},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = scratch.Write("ends" + std::to_string(++n) + ".txt", c.bytes);
        EXPECT_EQ(ReadText(path, c.line), c.text) << c.bytes;
    }
}

TEST_F(LineCacheTest, MaxLineFollowsTheFile) {
    // A final line end starts no new line: 'a\n' gives 0 while 'a\n\n' gives 1. An empty file also
    // gives 0, the same as one line.
    const std::pair<const char*, int> cases[] = {{"", 0}, {"a", 0}, {"a\n", 0}, {"a\n\n", 1}, {"a\nb", 1}};
    int n = 0;
    for (const auto& [bytes, maxLine] : cases) {
        EXPECT_EQ(gLineCache->SelectFile(scratch.Write("max" + std::to_string(++n) + ".txt", bytes).c_str()), 0);
        EXPECT_EQ(gLineCache->maxLine, maxLine) << bytes;
    }
}

TEST_F(LineCacheTest, NamingAnotherFileWritesTheChangedOneBack) {
    const std::string first = scratch.Write("first.txt", "a\nb\nc\n");
    const std::string other = scratch.Write("other.txt", "o\n");
    WriteLineFileText(first.c_str(), 5, "x");
    EXPECT_EQ(scratch.Read("first.txt"), "a\nb\nc\n");  // held in memory until another file is named
    // Naming other.txt writes first.txt back before loading other.txt. The added lines end in CR
    // LF, while a, b and c keep their LF.
    EXPECT_EQ(ReadText(other, 0), "o");
    EXPECT_EQ(scratch.Read("first.txt"), "a\nb\nc\n\r\n\r\nx\r\n");  // lines not stored keep their bytes
    EXPECT_EQ(ReadText(first, 4), "NO_DATA");
    EXPECT_EQ(ReadText(first, 5), "x");
}

TEST_F(LineCacheTest, UnchangedFilesAreNotWritten) {
    const std::string first = scratch.Write("first.txt", "a\nb\n");
    EXPECT_EQ(ReadText(first, 1), "b");
    // The cache holds only reads, so a flush leaves the file's LF endings as they were.
    FlushLineCache();
    EXPECT_EQ(scratch.Read("first.txt"), "a\nb\n");
}

TEST_F(LineCacheTest, NumbersUseTheNumberText) {
    const std::string path = scratch.Path("numbers.txt");
    WriteLineFileNumber(path.c_str(), 0, 0.5);
    WriteLineFileNumber(path.c_str(), 1, -3);
    double value = 0;
    ReadLineFileNumber(path.c_str(), 0, value);
    EXPECT_EQ(value, 0.5);
    ReadLineFileNumber(path.c_str(), 1, value);
    EXPECT_EQ(value, -3);
    ReadLineFileNumber(path.c_str(), 2, value);  // "NO_DATA" reads 0
    EXPECT_EQ(value, 0);
    FlushLineCache();
    // 0.5 is written in the number text form as '.5'.
    EXPECT_EQ(scratch.Read("numbers.txt"), ".5\r\n-3\r\n");
}

TEST_F(LineCacheTest, AMissingFileAnswersNoFileThenNoData) {
    const std::string path = scratch.Path("missing.txt");
    EXPECT_EQ(ReadText(path, 0), "NO_FILE");
    EXPECT_EQ(gErrorNumber, 3);
    // The missing name stays selected with no lines, so a second read answers NO_DATA.
    EXPECT_EQ(ReadText(path, 0), "NO_DATA");
    WriteLineFileText(path.c_str(), 1, "made");  // stores build a new file under the name
    FlushLineCache();
    EXPECT_EQ(scratch.Read("missing.txt"), "\r\nmade\r\n");
}

TEST_F(LineCacheTest, StoringAboveLine255RecordsErrorSevenAndSelectsNothing) {
    const std::string path = scratch.Write("kept.txt", "k\n");
    EXPECT_EQ(ReadText(path, 0), "k");
    WriteLineFileText(scratch.Path("never.txt").c_str(), 256, "x");
    EXPECT_EQ(gErrorNumber, 7);
    EXPECT_EQ(gLineCache->fileName, path);
    // A negative line is refused as well and marks nothing changed.
    WriteLineFileText(path.c_str(), -2, "x");
    EXPECT_EQ(gLineCache->dirty, 0);
    EXPECT_FALSE(scratch.Exists("never.txt"));
}

TEST_F(LineCacheTest, NamesAreComparedExactly) {
    const std::string lower = scratch.Write("data.txt", "old\n");
    const std::string mixed = scratch.Path("Data.txt");  // found on disk as data.txt
    WriteLineFileText(lower.c_str(), 0, "new");
    // The names are compared as strings, so Data.txt counts as another file: selecting it writes
    // data.txt back first, and the reload then sees 'new'.
    EXPECT_EQ(ReadText(mixed, 0), "new");  // written back, then loaded again
    EXPECT_EQ(gLineCache->fileName, mixed);
    EXPECT_EQ(scratch.Read("data.txt"), "new\r\n");
}

// Only the first 256 lines are read; a write-back keeps every later one, byte for byte.
TEST_F(LineCacheTest, LinesPastTheCacheAreReadAsNothingAndKept) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += std::to_string(i) + (i % 2 ? "\n" : "\r\n");
    bytes += "no line end";
    // Stores go to the first slot and to the last (255).
    for (const int stored : {0, 255}) {
        const std::string path = scratch.Write("long.txt", bytes);
        EXPECT_EQ(ReadText(path, 255), "255");
        // maxLine stops at 255 even though the file holds more lines.
        EXPECT_EQ(gLineCache->maxLine, 255);
        WriteLineFileText(path.c_str(), stored, "stored");
        FlushLineCache();
        std::string expected = bytes;
        const std::string old = std::to_string(stored) + (stored % 2 ? "\n" : "\r\n");
        expected.replace(expected.find(old), old.size(), "stored\r\n");
        EXPECT_EQ(scratch.Read("long.txt"), expected) << stored;
    }
}

// A write-back changes only the stored lines: an over-long line (read as two), a zero byte, any
// line end and a last line without one keep their bytes; a stored or new line after a line
// without its end starts a line of its own.
TEST_F(LineCacheTest, AWriteBackChangesOnlyTheStoredLines) {
    const std::string y2000(2000, 'y');
    struct Case {
        std::string bytes;
        int line;
        const char* text;
        std::string written;
    };
    const Case cases[] = {
        {"short\n" + y2000 + "\nafter\r\nlast", 0, "first", "first\r\n" + y2000 + "\nafter\r\nlast"},
        {"short\n" + y2000 + "\nafter\r\nlast", 3, "AFTER", "short\n" + y2000 + "\nAFTER\r\nlast"},
        {y2000 + "\n", 1, "tail", std::string(1024, 'y') + "\r\ntail\r\n"},
        {"a\nb", 3, "x", "a\nb\r\n\r\nx\r\n"},
        {"a\nb\r", 2, "x", "a\nb\r\nx\r\n"},
        {std::string("a\0b\nc\n", 6), 1, "d", std::string("a\0b\nd\r\n", 7)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "keep" + std::to_string(++n) + ".txt";
        const std::string path = scratch.Write(name, c.bytes);
        WriteLineFileText(path.c_str(), c.line, c.text);
        FlushLineCache();
        EXPECT_EQ(scratch.Read(name), c.written) << n;
    }
}

// The write-back goes to the file that was loaded, whatever the working folder is by then.
TEST_F(LineCacheTest, WritesBackToTheFileItLoadedWhereverTheProgramIsNow) {
    ScratchFolder loadedIn;
    WriteWholeFile("lines.txt", "a\n");
    // Stored through a relative name while loadedIn is the working folder.
    WriteLineFileText("lines.txt", 1, "b");
    {
        ScratchFolder elsewhere;
        WriteWholeFile("lines.txt", "shipped with the program");
        StdoutCapture capture;
        FlushLineCache();
        // Flushing from the other folder leaves that folder's lines.txt alone.
        EXPECT_EQ(ReadWholeFile("lines.txt"), "shipped with the program");
    }
    EXPECT_EQ(ReadWholeFile("lines.txt"), "a\nb\r\n");
}

TEST_F(LineCacheTest, LongLinesStayInsideTheirSlots) {
    const std::string last64(64, 'q');
    // 1500 y read as 1024 y plus 476 y. Exactly 1024 w fills one slot, and its CR LF ends that
    // slot rather than making an empty line. The 64 q need no line end, which gives maxLine 3.
    const std::string path = scratch.Write("wide.txt", std::string(1500, 'y') + "\n" + std::string(1024, 'w') + "\r\n" + last64);
    EXPECT_EQ(ReadText(path, 0), std::string(1024, 'y'));
    EXPECT_EQ(ReadText(path, 1), std::string(476, 'y'));
    EXPECT_EQ(ReadText(path, 2), std::string(1024, 'w'));  // a full slot keeps its line end
    EXPECT_EQ(ReadText(path, 3), last64);
    EXPECT_EQ(gLineCache->maxLine, 3);

    const std::string stored = scratch.Path("stored.txt");
    WriteLineFileText(stored.c_str(), 0, BasicString(std::string(2000, 's').c_str()));
    WriteLineFileText(stored.c_str(), 1, "after");
    EXPECT_EQ(ReadText(stored, 0), std::string(1024, 's'));
    FlushLineCache();
    EXPECT_EQ(scratch.Read("stored.txt"), std::string(1024, 's') + "\r\nafter\r\n");
}

// A stored line is written back and loaded again as line N, byte for byte, through two
// write-backs; the line before and after it stay in place.
TEST_F(LineCacheTest, WhatIsStoredReadsBackAsItsLine) {
    // Texts up to one slot in length, with blanks, tabs, control bytes and high bytes, must come
    // back unchanged. The check reads the slots directly, not through ReadLineFileText.
    const std::string cases[] = {
        "x",
        "",
        "  lead and trail  ",
        "a\tb;c=d",
        "ends in a tab\t",
        "\x01\x7f\xe9\xff",
        std::string(1023, 'a'),
        std::string(1023, 'a') + "\t",
        std::string(1024, 'b'),
        std::string(1000, 'c') + "\x1f",
    };
    int n = 0;
    for (const std::string& text : cases) {
        const std::string name = "trip" + std::to_string(++n) + ".txt";
        const std::string path = scratch.Write(name, "first\nold\nlast\n");
        WriteLineFileText(path.c_str(), 1, text.c_str());
        FlushLineCache();
        // The stored line gets CR LF, while its neighbours keep their LF.
        EXPECT_EQ(scratch.Read(name), "first\n" + text + "\r\nlast\n") << n;
        for (int writeBack = 1; writeBack <= 2; ++writeBack) {
            // The flush forgot the file, so SelectFile loads it again from disk.
            ASSERT_EQ(gLineCache->SelectFile(path.c_str()), 0);
            EXPECT_EQ(gLineCache->maxLine, 2) << n << ", write-back " << writeBack;
            EXPECT_EQ(gLineCache->lines[1], text) << n << ", write-back " << writeBack;
            EXPECT_STREQ(gLineCache->lines[2], "last") << n << ", write-back " << writeBack;
            WriteLineFileText(path.c_str(), 0, "first");  // changed, so written back again
            FlushLineCache();
        }
    }
}

// A line break in a stored text would split its line and shift every later one: the store is
// refused with one message and the file keeps its lines.
TEST_F(LineCacheTest, AStoredLineBreakIsRefused) {
    // Any CR or LF is refused, alone or inside the text, including one that comes after the first
    // 1030 bytes.
    const std::string texts[] = {"a\nb", "a\r\nb", "\n", "a\r", "\rb", std::string(1030, 'x') + "\n"};
    int n = 0;
    for (const std::string& text : texts) {
        const std::string name = "break" + std::to_string(++n) + ".txt";
        const std::string path = scratch.Write(name, "first\nold\nlast\n");
        EXPECT_EQ(ReadText(path, 1), "old");
        testing::internal::CaptureStdout();
        WriteLineFileText(path.c_str(), 1, text.c_str());
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said, "line 1 of " + path + " not stored: the text holds a line break\n") << n;
        EXPECT_EQ(gLineCache->dirty, 0) << n;
        EXPECT_EQ(ReadText(path, 1), "old") << n;
        WriteLineFileText(path.c_str(), 2, "end");
        FlushLineCache();
        EXPECT_EQ(scratch.Read(name), "first\nold\nend\r\n") << n;
    }
}

TEST_F(LineCacheTest, LongNamesAreHandled) {
    std::string dir = "";
    // Twelve 100-character folders and a 200-character file name make a path of more than 1300
    // bytes.
    for (int i = 0; i < 12; ++i) dir += std::string(100, static_cast<char>('a' + i)) + "/";
    std::filesystem::create_directories(scratch.Path(dir));
    const std::string path = scratch.Path(dir + std::string(200, 'n') + ".txt");
    ASSERT_GT(path.size(), 1300u);
    WriteLineFileText(path.c_str(), 0, "deep");
    // fileName holds the whole path, uncut.
    EXPECT_EQ(gLineCache->fileName, path);
    FlushLineCache();
    EXPECT_EQ(TextFileScratch::ReadPath(path), "deep\r\n");
    EXPECT_EQ(ReadText(path, 0), "deep");
}

TEST_F(LineCacheTest, FlushWritesBackAndForgetsTheFile) {
    const std::string path = scratch.Write("flush.txt", "a\n");
    WriteLineFileText(path.c_str(), 0, "b");
    FlushLineCache();
    EXPECT_EQ(scratch.Read("flush.txt"), "b\r\n");
    // Besides writing back, the flush empties fileName, clears the mark and empties the first
    // slot.
    EXPECT_EQ(gLineCache->fileName, "");
    EXPECT_EQ(gLineCache->dirty, 0);
    EXPECT_EQ(gLineCache->lines[0][0], '\0');
}

TEST_F(LineCacheTest, ArchiveMembersAreWrittenBackUnderTheProgramsName) {
    Shoebox box;
    box.archivePath = scratch.WriteArchive("data.sbx", "levels.txt", "l1\r\nl2\r\n");
    Shoebox* saved = gGeneralShoebox;
    // Set by hand and restored only after the flush, so the write-back still runs with the archive
    // in place.
    gGeneralShoebox = &box;
    const std::string name = scratch.Path("levels.txt");
    // levels.txt was written only into the archive, so this read comes from the archive member.
    EXPECT_EQ(ReadText(name, 1), "l2");
    WriteLineFileText(name.c_str(), 2, "l3");
    FlushLineCache();
    gGeneralShoebox = saved;
    // The write-back creates a plain file at the program's path, holding the archive's lines plus
    // l3.
    EXPECT_EQ(TextFileScratch::ReadPath(name), "l1\r\nl2\r\nl3\r\n");
}

}  // namespace
