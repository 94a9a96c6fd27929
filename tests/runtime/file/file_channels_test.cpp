// The eight file channels: binary layouts, text lines, the end test, runtime errors 7 and 3 (also
// for a full disk, and a sync that fails at the close), the disk order of a written channel (its
// name made lasting at the open, its bytes synced at the close), the runtime's own end closing
// the channels before it chooses the exit status, and links that are replaced rather than
// written through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/file/file_channels.h"
#include "runtime/file/scratch_folder.h"
#include "runtime/string/basic_string.h"
#include "support/disk_order_recorder.h"
#include "support/file_size_limit.h"
#include "support/runtime_error_probe.h"

namespace {

class FileChannels : public testing::Test {
protected:
    void TearDown() override { CloseAllChannels(); }

    // Opens `bytes` as a file for reading on the channel.
    void OpenBytes(double channel, const std::string& bytes) {
        WriteWholeFile("input.bin", bytes);
        ASSERT_EQ(OpenChannel(channel, "input.bin", 1), 1.0);
    }
    // Runs the writes on channel 0 and answers what reached the file.
    std::string Written(const std::function<void()>& writes) {
        capture_.reset(new StdoutCapture);
        OpenChannel(0, "output.bin", 0);
        capture_.reset();
        writes();
        CloseChannel(0);
        return ReadWholeFile("output.bin");
    }

    ScratchFolder folder_;
    std::unique_ptr<StdoutCapture> capture_;
};

TEST_F(FileChannels, BadChannelNumbersEndTheProgramWithError7) {
    double number = 0;
    BasicString text;
    const std::vector<std::pair<const char*, std::function<void(double)>>> operations = {
        {"OpenChannel", [](double c) { OpenChannel(c, "x", 1); }},
        {"CloseChannel", [](double c) { CloseChannel(c); }},
        {"WriteChannelByte", [](double c) { WriteChannelByte(c, 1); }},
        {"WriteChannelDouble", [](double c) { WriteChannelDouble(c, 1); }},
        {"WriteChannelString", [](double c) { WriteChannelString(c, "x"); }},
        {"WriteChannelLine", [](double c) { WriteChannelLine(c, "x"); }},
        {"ReadChannelLong", [&](double c) { ReadChannelLong(c, number); }},
        {"ReadChannelLine", [&](double c) { ReadChannelLine(c, text); }},
        {"ReadChannelBytes", [&](double c) { ReadChannelBytes(c, text, 3); }},
    };
    for (const auto& [name, operation] : operations) {
        for (double channel : {8.0, -1.0, -0.5, 1e12}) {
            SCOPED_TRACE(std::string(name) + " on " + std::to_string(channel));
            EXPECT_RUNTIME_ERROR(operation(channel), 7);
        }
    }
}

TEST_F(FileChannels, FractionalChannelNumbersTruncate) {
    StdoutCapture capture;
    ASSERT_EQ(OpenChannel(7.9, "seven.bin", 0), 1.0);
    EXPECT_NE(gFileChannels[7].file, nullptr);
    WriteChannelByte(7.2, 65);
    CloseChannel(7.5);
    EXPECT_EQ(gFileChannels[7].file, nullptr);
    EXPECT_EQ(ReadWholeFile("seven.bin"), "A");
}

// NaN is neither 8 or more nor below 0: it passes the check and truncates to channel 0.
TEST_F(FileChannels, NotANumberSelectsChannelZero) {
    const double nan = static_cast<double>(NAN);
    {
        StdoutCapture capture;
        ASSERT_EQ(OpenChannel(nan, "zero.bin", 0), 1.0);
    }
    EXPECT_NE(gFileChannels[0].file, nullptr);
    WriteChannelByte(nan, 66);
    CloseChannel(nan);
    EXPECT_EQ(gFileChannels[0].file, nullptr);
    EXPECT_EQ(ReadWholeFile("zero.bin"), "B");
}

TEST_F(FileChannels, IntegersAreWrittenLittleEndianFromTheUnsignedConversion) {
    EXPECT_EQ(Written([] {
                  WriteChannelByte(0, -5);
                  WriteChannelByte(0, 300);
                  WriteChannelByte(0, 255.9);
                  WriteChannelByte(0, NAN);
              }),
              std::string("\x00\x2C\xFF\x00", 4));
    EXPECT_EQ(Written([] {
                  WriteChannelWord(0, 70000);
                  WriteChannelWord(0, 1e20);
              }),
              std::string("\x70\x11\xFF\xFF", 4));
    EXPECT_EQ(Written([] {
                  WriteChannelLong(0, 70000);
                  WriteChannelLong(0, 4294967296.0);
                  WriteChannelLong(0, -1);
              }),
              std::string("\x70\x11\x01\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 12));
}

TEST_F(FileChannels, DoublesStoreTheHighWordFirst) {
    EXPECT_EQ(Written([] { WriteChannelDouble(0, 1.0); }), std::string("\x00\x00\xF0\x3F\x00\x00\x00\x00", 8));
    EXPECT_EQ(Written([] { WriteChannelDouble(0, -2.5); }), std::string("\x00\x00\x04\xC0\x00\x00\x00\x00", 8));
    // 0x400921FB54442D18
    EXPECT_EQ(Written([] { WriteChannelDouble(0, 3.141592653589793); }),
              std::string("\xFB\x21\x09\x40\x18\x2D\x44\x54", 8));
}

TEST_F(FileChannels, BinaryValuesReadBackAsWritten) {
    struct Case {
        void (*write)(double, double);
        void (*read)(double, double&);
        double written;
        double readBack;
    };
    const Case cases[] = {
        {WriteChannelByte, ReadChannelByte, 255, 255},
        {WriteChannelByte, ReadChannelByte, 256, 0},
        {WriteChannelWord, ReadChannelWord, 65535, 65535},
        {WriteChannelWord, ReadChannelWord, 70000, 4464},
        {WriteChannelLong, ReadChannelLong, 70000, 70000},
        {WriteChannelLong, ReadChannelLong, 4294967295.0, 4294967295.0},
        {WriteChannelLong, ReadChannelLong, -7, 0},
        {WriteChannelDouble, ReadChannelDouble, -0.0, -0.0},
        {WriteChannelDouble, ReadChannelDouble, 1e300, 1e300},
        {WriteChannelDouble, ReadChannelDouble, 5e-324, 5e-324},
    };
    for (const Case& c : cases) {
        const std::string bytes = Written([&] { c.write(0, c.written); });
        OpenBytes(3, bytes);
        double value = 12345;
        c.read(3, value);
        EXPECT_EQ(value, c.readBack) << c.written;
        EXPECT_EQ(std::signbit(value), std::signbit(c.readBack)) << c.written;
        EXPECT_EQ(gFileChannels[3].position, bytes.size());
        EXPECT_EQ(ChannelAtEnd(3), 1.0);
    }
}

TEST_F(FileChannels, ShortReadsEndTheProgramWithError3) {
    double value = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> reads = {
        {"byte", [&] { ReadChannelByte(1, value); }},
        {"word", [&] { ReadChannelWord(1, value); }},
        {"long", [&] { ReadChannelLong(1, value); }},
        {"double", [&] { ReadChannelDouble(1, value); }},
    };
    for (const auto& [kind, read] : reads) {
        OpenBytes(1, "");
        EXPECT_RUNTIME_ERROR(read(), 3) << kind;
    }
    OpenBytes(1, "abc");
    EXPECT_RUNTIME_ERROR(ReadChannelLong(1, value), 3);
    OpenBytes(1, "abcdefg");
    EXPECT_RUNTIME_ERROR(ReadChannelDouble(1, value), 3);
}

TEST_F(FileChannels, WrongDirectionAndClosedChannelsAreError3) {
    double value = 0;
    BasicString text;
    OpenBytes(2, "data");
    EXPECT_RUNTIME_ERROR(WriteChannelByte(2, 1), 3);
    EXPECT_RUNTIME_ERROR(WriteChannelLine(2, "x"), 3);
    {
        StdoutCapture capture;
        ASSERT_EQ(OpenChannel(4, "out.bin", 0), 1.0);
    }
    EXPECT_RUNTIME_ERROR(ReadChannelByte(4, value), 3);
    EXPECT_RUNTIME_ERROR(ReadChannelLine(4, text), 3);
    EXPECT_RUNTIME_ERROR(ReadChannelBytes(4, text, 2), 3);
    text = "before";
    ReadChannelBytes(4, text, 0.5);  // reads nothing, so the direction is never asked
    EXPECT_EQ(text.Length(), 0);
    EXPECT_EQ(ChannelAtEnd(4), 1.0);
    CloseChannel(4);
    CloseChannel(4);  // closing a closed channel is harmless
    EXPECT_RUNTIME_ERROR(ReadChannelWord(5, value), 3);
    EXPECT_RUNTIME_ERROR(WriteChannelDouble(5, 1), 3);
    EXPECT_RUNTIME_ERROR(WriteChannelString(5, ""), 3);
    EXPECT_RUNTIME_ERROR(ReadChannelLine(5, text), 3);
    EXPECT_RUNTIME_ERROR(ReadChannelBytes(5, text, 0.5), 3);  // a channel without a file fails first
}

TEST_F(FileChannels, TextWritesEndLinesWithCrLf) {
    EXPECT_EQ(Written([] {
                  WriteChannelLine(0, "hi");
                  WriteChannelLine(0, "");
                  WriteChannelString(0, "no end");
                  WriteChannelString(0, "");
                  WriteChannelNumberLine(0, 0.5);
                  WriteChannelNumberLine(0, -3);
              }),
              "hi\r\n\r\nno end.5\r\n-3\r\n");
}

struct LinesCase {
    const char* label;
    std::string file;
    std::vector<std::string> lines;
};

TEST_F(FileChannels, LinesEndAtLineFeedsAndDropOneCarriageReturn) {
    const LinesCase cases[] = {
        {"CR LF lines", "ab\r\ncd", {"ab", "cd"}},
        {"LF lines", "ab\ncd\n", {"ab", "cd"}},
        {"CR LF alone", "\r\n", {""}},
        {"only the last CR", "a\r\r\n", {"a\r"}},
        {"CR inside", "a\rb\n", {"a\rb"}},
        {"CR at end of file", "tail\r", {"tail"}},
        {"64 bytes without LF", std::string(64, 'x'), {std::string(64, 'x')}},
        {"64 bytes then LF", std::string(64, 'x') + "\nz", {std::string(64, 'x'), "z"}},
        {"CR at byte 64", std::string(64, 'x') + "\r\n", {std::string(64, 'x')}},
        {"CR at byte 63", std::string(63, 'x') + "\r\n", {std::string(63, 'x')}},
        {"1500-byte line", std::string(1500, 'y') + "\n", {std::string(1024, 'y'), std::string(476, 'y')}},
        {"1024 bytes then CR LF", std::string(1024, 'w') + "\r\nv", {std::string(1024, 'w'), "", "v"}},
        {"zero byte cuts", std::string("ab\0cd\nef", 8), {"ab", "ef"}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.label);
        OpenBytes(6, c.file);
        for (const std::string& expected : c.lines) {
            BasicString line;
            ReadChannelLine(6, line);
            EXPECT_EQ(std::string(line.CStr(), line.Length()), expected);
        }
        EXPECT_EQ(gFileChannels[6].position, c.file.size());
        EXPECT_EQ(ChannelAtEnd(6), 1.0);
        BasicString past;
        EXPECT_RUNTIME_ERROR(ReadChannelLine(6, past), 3);
    }
}

TEST_F(FileChannels, PositionCountsConsumedBytesAcrossKinds) {
    OpenBytes(0, "12.5 apples\r\nx\x01\x02\x03rest");
    double number = 0;
    ReadChannelLineNumber(0, number);
    EXPECT_EQ(number, 12.5);
    EXPECT_EQ(gFileChannels[0].position, 13u);
    EXPECT_EQ(ChannelAtEnd(0), 0.0);
    ReadChannelByte(0, number);
    EXPECT_EQ(number, 'x');
    ReadChannelWord(0, number);
    EXPECT_EQ(number, 0x0201);
    BasicString text;
    ReadChannelLine(0, text);
    EXPECT_STREQ(text.CStr(), "\x03rest");
    EXPECT_EQ(ChannelAtEnd(0), 1.0);
}

TEST_F(FileChannels, ReadChannelBytes) {
    BasicString text = "before";
    ReadChannelBytes(12, text, 0);  // a count of 0 checks nothing
    EXPECT_EQ(text.Length(), 0);
    text = "before";
    ReadChannelBytes(-3, text, -1);
    EXPECT_EQ(text.Length(), 0);

    OpenBytes(1, std::string("ab\0cdEFG", 8));
    ReadChannelBytes(1, text, 5.9);
    EXPECT_STREQ(text.CStr(), "ab");
    EXPECT_EQ(gFileChannels[1].position, 5u);
    ReadChannelBytes(1, text, 0.5);
    EXPECT_EQ(text.Length(), 0);
    ReadChannelBytes(1, text, 3);
    EXPECT_STREQ(text.CStr(), "EFG");
    EXPECT_RUNTIME_ERROR(ReadChannelBytes(1, text, 1), 3);

    // A count far beyond the file fails on the read, not on memory.
    OpenBytes(1, "short");
    EXPECT_RUNTIME_ERROR(ReadChannelBytes(1, text, 1e12), 3);
}

TEST_F(FileChannels, ChannelAtEndOutsideTheTableAnswersOne) {
    OpenBytes(0, "data");
    for (double channel : {8.0, -1.0, 1e9, -1e9}) {
        EXPECT_EQ(ChannelAtEnd(channel), 1.0) << channel;
    }
    // Truncated without a check: these all land on channel 0.
    for (double channel : {0.0, 0.9, -0.5, static_cast<double>(NAN)}) {
        EXPECT_EQ(ChannelAtEnd(channel), 0.0) << channel;
    }
    EXPECT_EQ(ChannelAtEnd(1), 1.0);  // closed
}

TEST_F(FileChannels, OpeningFindsCaseVariantsAndReportsMissingFiles) {
    WriteWholeFile("scores.dat", "\x2A");
    StdoutCapture capture;
    ASSERT_EQ(OpenChannel(2, "SCORES.DAT", 1), 1.0);
    double value = 0;
    ReadChannelByte(2, value);
    EXPECT_EQ(value, 42);

    EXPECT_EQ(OpenChannel(2, "missing.dat", 1), 0.0);
    EXPECT_EQ(gFileChannels[2].file, nullptr);
    EXPECT_EQ(gFileChannels[2].position, 0u);
    EXPECT_EQ(OpenChannel(2, "nodir/out.dat", 0), 0.0);
    EXPECT_EQ(gFileChannels[2].file, nullptr);
    const std::string trace = capture.Take();
    EXPECT_NE(trace.find("can open(\"scores.dat\") luckily\n"), std::string::npos);
    EXPECT_NE(trace.find("can't write to file: nodir/out.dat\n"), std::string::npos);
}

TEST_F(FileChannels, OpenReadChannelServesARecordOfItsOwn) {
    WriteWholeFile("settings.ini", "[a]\r\n");
    FileChannel own;
    ASSERT_EQ(OpenReadChannel(own, "settings.ini"), 1);
    EXPECT_EQ(own.size, 5u);
    EXPECT_EQ(own.position, 0u);
    StdoutCapture capture;
    EXPECT_EQ(OpenReadChannel(own, "absent.ini"), 0);
    EXPECT_EQ(own.file, nullptr);
    EXPECT_EQ(own.size, 0u);
}

TEST_F(FileChannels, CloseAllChannelsClosesEveryChannel) {
    for (int i = 0; i < kFileChannelCount; ++i) OpenBytes(i, "x");
    CloseAllChannels();
    for (const FileChannel& channel : gFileChannels) {
        EXPECT_EQ(channel.file, nullptr);
        EXPECT_EQ(channel.size, 0u);
    }
}

// A full disk shows where the buffered bytes meet the disk: at a write too large for the buffer,
// at the close, or when the channel is opened again. Each is runtime error 3.
struct FullDiskCase {
    const char* what;
    std::function<void()> run;
};

TEST_F(FileChannels, AFullDiskIsError3WhereverItShows) {
    const FullDiskCase cases[] = {
        {"a write larger than the buffer", [] { WriteChannelString(3, std::string(100000, 'x').c_str()); }},
        {"a close", [] {
             WriteChannelByte(3, 1);
             CloseChannel(3);
         }},
        {"opening another file for writing", [] {
             WriteChannelLine(3, "score");
             OpenChannel(3, "other.bin", 0);
         }},
        {"opening a file for reading", [] {
             WriteChannelDouble(3, 1);
             OpenChannel(3, "full.bin", 1);
         }},
    };
    for (const FullDiskCase& c : cases) {
        {
            StdoutCapture capture;
            ASSERT_EQ(OpenChannel(3, "full.bin", 0), 1.0) << c.what;
        }
        {
            FileSizeLimit full(0);
            if (!full.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
            EXPECT_RUNTIME_ERROR(c.run(), 3) << c.what;
        }
        CloseAllChannels();
    }
}

// At the end of the program a failed close cannot end it any more: it names the file on
// standard error and records error 3, so the exit status tells; an earlier error is kept.
// The close fails the end: error 3 becomes the one the program ends on, also over an error
// recorded while the program went on, but not over an error that ended it.
TEST_F(FileChannels, AFailedCloseAtTheEndNamesTheFileAndIsRecorded) {
    struct Earlier {
        double recorded, ending, expected;
    };
    for (const Earlier earlier : {Earlier{0, 0, 3}, Earlier{7, 0, 3}, Earlier{9, 9, 9}}) {
        {
            StdoutCapture capture;
            ASSERT_EQ(OpenChannel(5, "full.bin", 0), 1.0);
            ASSERT_EQ(OpenChannel(2, "fine.bin", 0), 1.0);
        }
        WriteChannelString(5, std::string(3000, 'x').c_str());  // still in the stream's buffer
        WriteChannelString(2, "ok");
        RuntimeErrorProbe probe;
        gErrorNumber = earlier.recorded;
        gEndingErrorNumber = earlier.ending;
        bool closed = true;
        std::string said;
        {
            FileSizeLimit full(1000);  // room for the message, not for the buffered bytes
            if (!full.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
            testing::internal::CaptureStderr();
            EXPECT_NO_THROW(closed = CloseEveryChannel());
            said = testing::internal::GetCapturedStderr();
        }
        EXPECT_FALSE(closed);
        EXPECT_EQ(said, "can't close file: full.bin\n");
        EXPECT_EQ(gErrorNumber, earlier.expected) << earlier.recorded;
        EXPECT_EQ(gEndingErrorNumber, earlier.expected) << earlier.recorded;
        EXPECT_EQ(gFileChannels[5].file, nullptr);
        EXPECT_EQ(ReadWholeFile("fine.bin"), "ok");
    }
}

// A written channel on its way to the disk: the new file is renamed into place and the folder
// synced at the open; the writes go; the close syncs the whole file before it reports success.
TEST_F(FileChannels, AWrittenChannelIsOnTheDiskWhenItsCloseSucceeds) {
    DiskOrderRecorder recorder;
    {
        StdoutCapture capture;
        ASSERT_EQ(OpenChannel(4, "saved.bin", 0), 1.0);
    }
    EXPECT_EQ(DiskOrderRecorder::Calls(), (std::vector<std::string>{"rename temporary to saved.bin", "sync folder ."}));
    WriteChannelString(4, "12345");
    EXPECT_EQ(DiskOrderRecorder::Calls().size(), 2u) << "nothing synced before the close";
    CloseChannel(4);
    EXPECT_EQ(DiskOrderRecorder::Calls(), (std::vector<std::string>{"rename temporary to saved.bin", "sync folder .",
                                                                    "sync file of 5 bytes"}));
    EXPECT_EQ(ReadWholeFile("saved.bin"), "12345");
}

// A name that cannot be made lasting is an open that fails: the channel stays closed, and the
// program is told so as for any file that cannot be written.
TEST_F(FileChannels, AnOpenWhoseFolderCannotBeSyncedFails) {
    DiskOrderRecorder failingFolderSync(true);
    StdoutCapture capture;
    EXPECT_EQ(OpenChannel(3, "unsynced.bin", 0), 0.0);
    EXPECT_EQ(gFileChannels[3].file, nullptr);
    EXPECT_NE(capture.Take().find("can't write to file: unsynced.bin\n"), std::string::npos);
}

// A sync that fails is a close that fails: runtime error 3, as for bytes lost on a full disk. A
// channel read from is never synced.
TEST_F(FileChannels, ACloseWhoseSyncFailsIsError3) {
    WriteWholeFile("read.bin", "abc");
    {
        StdoutCapture capture;
        ASSERT_EQ(OpenChannel(1, "written.bin", 0), 1.0);
        ASSERT_EQ(OpenChannel(2, "read.bin", 1), 1.0);
    }
    WriteChannelString(1, "xyz");
    DiskOrderRecorder failingSync(false, true);
    EXPECT_RUNTIME_ERROR(CloseChannel(1), 3);
    CloseChannel(2);
    EXPECT_EQ(DiskOrderRecorder::Calls(), (std::vector<std::string>{"sync file of 3 bytes"}));
    EXPECT_EQ(gFileChannels[1].file, nullptr);
}

// The runtime's own end, without the engine: a channel that cannot be closed is named, and the
// status says so. Bytes closed in time make a clean end.
TEST_F(FileChannels, TheRuntimesEndClosesChannelsBeforeChoosingTheStatus) {
    struct Case {
        std::size_t bytes;
        int status;
        const char* said;
    };
    // The child's exit runs the clean-ups of everything this process set up: it sets up its own.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case c : {Case{3000, 1, "^can't close file: full.bin\nruntime error 3 at line 0\n$"}, Case{500, 0, "^$"}}) {
        EXPECT_EXIT(
            {
                if (!std::freopen("/dev/null", "w", stdout)) _exit(90);
                OpenChannel(5, "full.bin", 0);
                WriteChannelString(5, std::string(c.bytes, 'x').c_str());
                static FileSizeLimit full(1000);
                if (!full.active()) _exit(91);
                EndProgram(0);
            },
            testing::ExitedWithCode(c.status), c.said)
            << c.bytes;
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// The kernel's own "no space left on device".
TEST_F(FileChannels, ADeviceWithoutSpaceIsError3) {
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    gFileChannels[6].file = full;
    gFileChannels[6].writing = true;
    WriteChannelWord(6, 513);  // still in the buffer
    EXPECT_RUNTIME_ERROR(CloseChannel(6), 3);
    EXPECT_EQ(gFileChannels[6].file, nullptr);
}

// A link under a case variant of the name points elsewhere: the channel's file replaces the
// link, and the file it pointed at keeps its bytes.
TEST_F(FileChannels, WritingReplacesALinkInsteadOfWritingThroughIt) {
    WriteWholeFile("elsewhere/victim.dat", "precious");
    ASSERT_EQ(symlink("elsewhere/victim.dat", "SAVE.DAT"), 0);
    {
        StdoutCapture capture;
        ASSERT_EQ(OpenChannel(1, "save.dat", 0), 1.0);
    }
    WriteChannelLine(1, "new");
    CloseChannel(1);
    EXPECT_EQ(ReadWholeFile("elsewhere/victim.dat"), "precious");
    struct stat saved;
    ASSERT_EQ(lstat("SAVE.DAT", &saved), 0);
    EXPECT_TRUE(S_ISREG(saved.st_mode));
    EXPECT_EQ(ReadWholeFile("SAVE.DAT"), "new\r\n");
    EXPECT_FALSE(PathExists("save.dat"));
}

}  // namespace
