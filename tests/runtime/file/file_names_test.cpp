// Case-insensitive name resolution, fopen_case and the write-open rule, with their exact
// trace lines, in a scratch folder that is the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/file/file_names.h"
#include "runtime/file/scratch_folder.h"
#include "support/descriptors_exhausted.h"

namespace {

// Expected trace line for a name whose exact-case open for reading fails; the %s takes the name as
// it was requested.
const char kFailedRb[] = "fopen(\"%s\", \"rb\") failed.\n";
// In the expected traces this line follows the failed open whenever the requested name is relative
// and has a directory part, as in "data/Foo.BMP", "Data/foo.bmp" and "nodir/x.txt".
const std::string kRelative = "internal error: relative pathname and non-matching case sensitivity\n";
// Every expected trace that ends without a match ends with this line.
const std::string kBailing = "GetNoCaseName4Input - bailing out\n";

// Formats one expected trace line. snprintf cuts anything past 4095 characters. b defaults to
// empty, and one-argument formats never read it, so Line(kFailedRb, "Foo.BMP") yields
// fopen("Foo.BMP", "rb") failed. with its newline.
std::string Line(const char* format, const std::string& a, const std::string& b = "") {
    char line[4096];
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str());
    return line;
}

// found is the expected return value; result is checked only when found is nonzero; trace is the
// exact text the call must print to stdout.
struct ResolveCase {
    const char* onDisk;     // file created before the call
    const char* requested;
    int found;
    const char* result;
    std::string trace;
};

TEST(GetNoCaseName4Input, ResolvesOnlyTheLastComponentIgnoringCase) {
    // Only the last component is matched ignoring case. "data/Foo.BMP" resolves to "data/foo.bmp",
    // but "Data/foo.bmp" fails because the directory "Data" cannot be read. The empty name fails
    // the same way an unknown name does.
    const ResolveCase cases[] = {
        {"foo.bmp", "foo.bmp", 1, "foo.bmp", ""},
        {"data/foo.bmp", "data/foo.bmp", 1, "data/foo.bmp", ""},
        {"foo.bmp", "Foo.BMP", 1, "foo.bmp",
         Line(kFailedRb, "Foo.BMP") + Line("can open(\"%s\") luckily\n", "foo.bmp")},
        {"data/foo.bmp", "data/Foo.BMP", 1, "data/foo.bmp",
         Line(kFailedRb, "data/Foo.BMP") + kRelative + Line("can open(\"%s\") luckily\n", "data/foo.bmp")},
        {"data/foo.bmp", "Data/foo.bmp", 0, nullptr,
         Line(kFailedRb, "Data/foo.bmp") + kRelative +
             Line("cannot read directory %s - watch case sensitivity for directory names!\n", "Data") + kBailing},
        {"foo.bmp", "bar.bmp", 0, nullptr, Line(kFailedRb, "bar.bmp") + kBailing},
        {"foo.bmp", "", 0, nullptr, Line(kFailedRb, "") + kBailing},
    };
    for (const ResolveCase& c : cases) {
        // A fresh scratch folder per case keeps a file written for one case from satisfying
        // another.
        ScratchFolder folder;
        WriteWholeFile(c.onDisk, "x");
        // Seeded so that a failing call can be shown to leave the output string unchanged.
        std::string result = "untouched";
        // Capture starts after the file is written, so only the call's own printing is compared.
        StdoutCapture capture;
        const int found = GetNoCaseName4Input(c.requested, result);
        EXPECT_EQ(capture.Take(), c.trace) << c.requested;
        EXPECT_EQ(found, c.found) << c.requested;
        EXPECT_EQ(result, c.found ? c.result : "untouched") << c.requested;
    }
}

TEST(GetNoCaseName4Input, AbsoluteNamesAndTheRootFolder) {
    ScratchFolder folder;
    WriteWholeFile("notes.txt", "x");
    std::string result;
    StdoutCapture capture;
    // An absolute name whose last component differs only in case resolves, and the result keeps
    // the folder path exactly as given.
    ASSERT_EQ(GetNoCaseName4Input((folder.Path() + "/NOTES.txt").c_str(), result), 1);
    EXPECT_EQ(result, folder.Path() + "/notes.txt");
    // A name right under the root has an empty directory part: the root is searched.
    const std::string top = "/" + folder.Path().substr(1, folder.Path().find('/', 1) - 1);
    std::string upper = top;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A first component with no letters has no case variant, so the root search cannot be
    // exercised and the check is skipped.
    if (upper != top) {
        ASSERT_EQ(GetNoCaseName4Input(upper.c_str(), result), 1);
        EXPECT_EQ(result, top);
    }
}

// Names past any fixed buffer: the string form serves them, a buffer too small refuses them.
TEST(GetNoCaseName4Input, LongNamesDoNotOverflowBuffers) {
    ScratchFolder folder;
    std::string directory;
    // Six components of 200 letters each make a 1206-character directory, so the requested name is
    // 1214 characters long.
    for (int i = 0; i < 6; ++i) directory += std::string(200, static_cast<char>('a' + i)) + "/";
    WriteWholeFile(directory + "file.txt", "x");
    const std::string requested = directory + "FILE.TXT";
    ASSERT_GT(requested.size(), 1024u);

    StdoutCapture capture;
    std::string result;
    EXPECT_EQ(GetNoCaseName4Input(requested.c_str(), result), 1);
    EXPECT_EQ(result, directory + "file.txt");

    // The array form gets only 1024 bytes. The resolved name would not fit, so the call must
    // return 0 and must not write into the buffer.
    char buffer[1024];
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(GetNoCaseName4Input(requested.c_str(), buffer), 0);
    EXPECT_STREQ(buffer, "untouched");

    // A short name through the same array shows that the array form still resolves names that fit.
    const std::string shortName = "Short.txt";
    WriteWholeFile("short.txt", "x");
    EXPECT_EQ(GetNoCaseName4Input(shortName.c_str(), buffer), 1);
    EXPECT_STREQ(buffer, "short.txt");
}

// When fileAfter is null the handle is read back and must yield "old"; otherwise "new" is written
// through it and fileAfter is checked afterwards.
struct FopenCase {
    const char* onDisk;
    const char* requested;
    const char* mode;
    bool opens;
    const char* fileAfter;  // the file the handle wrote to, when it writes
    std::string trace;
};

TEST(FopenCase, OpensTheCaseVariantAndCreatesForWriting) {
    // The fopen_case traces carry the mode as a second argument, unlike the GetNoCaseName4Input
    // traces.
    const char* failed = "fopen(\"%s\", \"rb\") failed. Mode is %s\n";
    const char* lucky = "can open(\"%s\", \"%s\") luckily\n";
    const std::string bailing = "fopen_case - bailing out\n";
    // A missing name opens only in "wb", created after the bail-out line with "(1)"; "rb" and
    // "r+b" stay null. "ab" on a case variant appends to the existing file. "wb" under a missing
    // directory prints the plain-open line with "(0)" and yields null.
    const FopenCase cases[] = {
        {"foo.txt", "foo.txt", "rb", true, nullptr, ""},
        {"foo.txt", "Foo.TXT", "rb", true, nullptr, Line(failed, "Foo.TXT", "rb") + Line(lucky, "foo.txt", "rb")},
        {"foo.txt", "bar.txt", "rb", false, nullptr, Line(failed, "bar.txt", "rb") + bailing},
        {"foo.txt", "bar.txt", "r+b", false, nullptr, Line(failed, "bar.txt", "r+b") + bailing},
        {"foo.txt", "bar.txt", "wb", true, "bar.txt",
         Line(failed, "bar.txt", "wb") + bailing + "ok, write mode - simply fopen now (1)\n"},
        {"foo.txt", "FOO.txt", "ab", true, "foo.txt", Line(failed, "FOO.txt", "ab") + Line(lucky, "foo.txt", "ab")},
        {"foo.txt", "nodir/bar.txt", "wb", false, nullptr,
         Line(failed, "nodir/bar.txt", "wb") + kRelative +
             Line("cannot read directory %s - watch case sensitivity for directory names!\n", "nodir") + bailing +
             "ok, write mode - simply fopen now (0)\n"},
    };
    for (const FopenCase& c : cases) {
        ScratchFolder folder;
        WriteWholeFile(c.onDisk, "old");
        StdoutCapture capture;
        FILE* f = fopen_case(c.requested, c.mode);
        EXPECT_EQ(capture.Take(), c.trace) << c.requested << " " << c.mode;
        EXPECT_EQ(f != nullptr, c.opens) << c.requested << " " << c.mode;
        if (!f) continue;
        if (c.fileAfter) {
            std::fputs("new", f);
        } else {
            char read[4] = {};
            EXPECT_EQ(std::fread(read, 1, 3, f), 3u);
            EXPECT_STREQ(read, "old");
        }
        std::fclose(f);
        if (c.fileAfter) {
            // Append keeps the old bytes, so "old" followed by "new" gives "oldnew"; "wb"
            // truncates, leaving just "new".
            const std::string expected = std::strchr(c.mode, 'a') ? "oldnew" : "new";
            EXPECT_EQ(ReadWholeFile(c.fileAfter), expected) << c.requested;
        }
    }
}

// absentAfter lists paths that must not exist afterwards: the requested spelling when a case
// variant was reused, or a directory the call must not create.
struct WriteOpenCase {
    std::vector<const char*> onDisk;
    const char* name;
    const char* writtenFile;  // where the new bytes land; null when nothing opens
    std::vector<const char*> absentAfter;
    std::string trace;
};

TEST(OpenFileForWriting, ReplacesTheFileOrItsCaseVariantElseCreates) {
    const std::string plainOpen = "ok, write mode - simply fopen now (1)\n";
    // An exact name that exists opens at once with only the plain-open line and no look-up trace.
    // The missing-directory case ends with the "can't write to file" line and no handle.
    const WriteOpenCase cases[] = {
        {{}, "Save.DAT", "Save.DAT", {}, Line(kFailedRb, "Save.DAT") + kBailing + plainOpen},
        {{"Save.DAT"}, "Save.DAT", "Save.DAT", {}, plainOpen},
        {{"save.dat"}, "Save.DAT", "save.dat", {"Save.DAT"},
         Line(kFailedRb, "Save.DAT") + Line("can open(\"%s\") luckily\n", "save.dat")},
        {{}, "nodir/x.txt", nullptr, {"nodir"},
         Line(kFailedRb, "nodir/x.txt") + kRelative +
             Line("cannot read directory %s - watch case sensitivity for directory names!\n", "nodir") + kBailing +
             "ok, write mode - simply fopen now (0)\ncan't write to file: nodir/x.txt\n"},
    };
    for (const WriteOpenCase& c : cases) {
        ScratchFolder folder;
        for (const char* file : c.onDisk) WriteWholeFile(file, "old contents");
        StdoutCapture capture;
        FILE* f = OpenFileForWriting(c.name);
        EXPECT_EQ(capture.Take(), c.trace) << c.name;
        // ASSERT rather than EXPECT, because the checks below write through and read back a handle
        // that must match the case.
        ASSERT_EQ(f != nullptr, c.writtenFile != nullptr) << c.name;
        if (f) {
            std::fputs("new", f);
            std::fclose(f);
            EXPECT_EQ(ReadWholeFile(c.writtenFile), "new") << c.name;
        }
        // Covers the case-variant case, where "Save.DAT" must not be created beside "save.dat",
        // and the case where no "nodir" directory may be left behind.
        for (const char* file : c.absentAfter) EXPECT_FALSE(PathExists(file)) << file;
    }
}

// With no descriptor free the new file cannot open: the old one is still there, whole.
TEST(OpenFileForWriting, NothingIsRemovedBeforeTheNewFileIsOpen) {
    ScratchFolder folder;
    WriteWholeFile("scores.dat", "old");
    StdoutCapture capture;
    FILE* f = nullptr;
    {
        // Scoped in braces so the descriptor limit is lifted before the file is read back; the
        // test is skipped where the limit cannot be set.
        DescriptorsExhausted exhausted;
        if (!exhausted.active()) GTEST_SKIP() << "the descriptor limit cannot be set here";
        f = OpenFileForWriting("scores.dat");
    }
    EXPECT_EQ(f, nullptr);
    // The failed call must neither truncate nor remove the existing file.
    EXPECT_EQ(ReadWholeFile("scores.dat"), "old");
    EXPECT_NE(capture.Take().find("can't write to file: scores.dat\n"), std::string::npos);
    f = OpenFileForWriting("scores.dat");
    ASSERT_NE(f, nullptr);
    // The second open succeeds and has already truncated the file before anything is written.
    EXPECT_EQ(ReadWholeFile("scores.dat"), "") << "open for writing empties the file";
    std::fclose(f);
    // Only scores.dat remains, so neither call left another file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

// A link under a case variant of the name is never written through, also when it dangles: the
// new file takes the link's place.
TEST(OpenFileForWriting, ReplacesALinkInsteadOfWritingThroughIt) {
    ScratchFolder folder;
    WriteWholeFile("victim.txt", "precious");
    // Save.DAT points at an existing file and Lost.DAT dangles; the lowercase names requested
    // below reach them only through the case-insensitive match.
    ASSERT_EQ(symlink("victim.txt", "Save.DAT"), 0);
    ASSERT_EQ(symlink("missing.txt", "Lost.DAT"), 0);
    StdoutCapture capture;
    for (const char* name : {"save.dat", "lost.dat"}) {
        FILE* f = OpenFileForWriting(name);
        ASSERT_NE(f, nullptr) << name;
        std::fputs("new", f);
        std::fclose(f);
    }
    // The link target keeps its bytes, each link's name now holds a regular file with the new
    // bytes, and the dangling target is never created.
    EXPECT_EQ(ReadWholeFile("victim.txt"), "precious");
    EXPECT_EQ(ReadWholeFile("Save.DAT"), "new");
    EXPECT_FALSE(PathExists("missing.txt"));
    EXPECT_EQ(ReadWholeFile("Lost.DAT"), "new");
    // Drains the capture; the trace is not checked here.
    capture.Take();
}

// In a shared folder a case variant may be a link planted by someone else: the exclusive
// form never writes through it and never reuses an existing file.
TEST(OpenFileForWriting, ExclusiveCreationDoesNotFollowLinks) {
    ScratchFolder folder;
    WriteWholeFile("victim.txt", "precious");
    // Member.BIN is a case variant of the first requested name, while other.bin is a link under
    // the exact second name.
    ASSERT_EQ(symlink("victim.txt", "Member.BIN"), 0);
    ASSERT_EQ(symlink("victim.txt", "other.bin"), 0);

    StdoutCapture capture;
    FILE* f = OpenFileForWriting("member.bin", WriteOpenMode::kCreateExclusive);
    ASSERT_NE(f, nullptr);
    std::fputs("member", f);
    std::fclose(f);
    // The exclusive form creates the file under the requested spelling rather than reusing the
    // link's name.
    EXPECT_EQ(ReadWholeFile("member.bin"), "member");

    f = OpenFileForWriting("other.bin", WriteOpenMode::kCreateExclusive);
    ASSERT_NE(f, nullptr);
    std::fputs("other", f);
    std::fclose(f);
    // Even under the exact name the link is replaced rather than written through, as the unchanged
    // victim below confirms.
    EXPECT_EQ(ReadWholeFile("other.bin"), "other");

    EXPECT_EQ(ReadWholeFile("victim.txt"), "precious");
    capture.Take();
}

}  // namespace
