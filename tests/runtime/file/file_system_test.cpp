// The file-system commands: directories, deletion, existence, size, copy, the current
// directory and the listing, in a scratch folder that is the working directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/array/string_array.h"
#include "runtime/file/file_system.h"
#include "runtime/file/scratch_folder.h"
#include "runtime/string/basic_string.h"

namespace {

// Copies exactly Length bytes, so a zero byte inside the text does not cut the comparison short.
std::string Text(const BasicString& s) { return std::string(s.CStr(), static_cast<std::size_t>(s.Length())); }

TEST(FileSystem, DirectoriesAreFoundAndChanged) {
    ScratchFolder folder;
    std::filesystem::create_directory("levels");
    WriteWholeFile("plain.txt", "x");
    // DirectoryExists takes the name exactly: "Levels" is not found although "levels" exists, and
    // a plain file is not a directory.
    EXPECT_EQ(DirectoryExists("levels"), 1);
    EXPECT_EQ(DirectoryExists("."), 1);
    EXPECT_EQ(DirectoryExists("plain.txt"), 0);
    EXPECT_EQ(DirectoryExists("Levels"), 0);

    StdoutCapture capture;
    // Each call returns 1.0 or 0.0 and prints one chdir line with that result, checked all
    // together below.
    EXPECT_EQ(ChangeDirectory("levels"), 1.0);
    // The current directory is reported with a trailing slash.
    EXPECT_EQ(Text(GetCurrentDirectory()), folder.Path() + "/levels/");
    EXPECT_EQ(ChangeDirectory(".."), 1.0);
    EXPECT_EQ(ChangeDirectory("nowhere"), 0.0);
    EXPECT_EQ(capture.Take(), "chdir(\"levels\") = 1\nchdir(\"..\") = 1\nchdir(\"nowhere\") = 0\n");
    EXPECT_EQ(Text(GetCurrentDirectory()), folder.Path() + "/");
}

TEST(FileSystem, CurrentDirectoryOfTheRootIsASlash) {
    ScratchFolder folder;
    StdoutCapture capture;
    ASSERT_EQ(ChangeDirectory("/"), 1.0);
    // For the root the trailing slash is not doubled: the result is "/" alone.
    EXPECT_EQ(Text(GetCurrentDirectory()), "/");
}

// Deep working directories are longer than any fixed path buffer.
TEST(FileSystem, CurrentDirectoryHasNoLengthLimit) {
    ScratchFolder folder;
    std::string deep;
    // Five 100-character components put the working directory 505 characters below the scratch
    // path.
    for (int i = 0; i < 5; ++i) deep += std::string(100, static_cast<char>('k' + i)) + "/";
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    EXPECT_EQ(Text(GetCurrentDirectory()), folder.Path() + "/" + deep);
}

TEST(FileSystem, DeleteUsesTheNameAsPassed) {
    ScratchFolder folder;
    WriteWholeFile("save.dat", "x");
    std::filesystem::create_directory("empty");
    // Deletion uses no case-insensitive look-up: the wrong case gives -1, success gives 0, and an
    // empty directory is removed too.
    EXPECT_EQ(DeleteFile("SAVE.DAT"), -1);
    EXPECT_TRUE(PathExists("save.dat"));
    EXPECT_EQ(DeleteFile("save.dat"), 0);
    EXPECT_FALSE(PathExists("save.dat"));
    EXPECT_EQ(DeleteFile("save.dat"), -1);
    EXPECT_EQ(DeleteFile("empty"), 0);
    EXPECT_EQ(DeleteFile(""), -1);
}

TEST(FileSystem, ExistenceAndSizeTellMissingFromEmpty) {
    ScratchFolder folder;
    WriteWholeFile("empty.txt", "");
    WriteWholeFile("data/Ten.bin", std::string(10, 'x'));
    StdoutCapture capture;
    struct Case {
        const char* name;
        double exists;
        double size;
    };
    const Case cases[] = {
        {"empty.txt", 1, 0}, {"missing.txt", 0, 0}, {"data/ten.BIN", 1, 10}, {"DATA/Ten.bin", 0, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
        EXPECT_EQ(FileSize(c.name), c.size) << c.name;
    }
}

TEST(FileSystem, CopyFileCopiesWholeFilesOnly) {
    ScratchFolder folder;
    std::string content(10000, '\0');
    // i * 7 cycles through every byte value, zeros included, so a copy that stopped at a zero byte
    // or translated text would differ.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    WriteWholeFile("source.bin", content);
    WriteWholeFile("empty.bin", "");
    StdoutCapture capture;

    // The source name is resolved ignoring case.
    CopyFile("SOURCE.BIN", "copy.bin");
    EXPECT_EQ(ReadWholeFile("copy.bin"), content);
    CopyFile("empty.bin", "copy2.bin");
    EXPECT_TRUE(PathExists("copy2.bin"));
    EXPECT_EQ(ReadWholeFile("copy2.bin"), "");
    WriteWholeFile("Target.bin", "old and longer than the source");
    WriteWholeFile("small.bin", "new");
    CopyFile("small.bin", "target.bin");  // the write-open rule reuses the case variant
    EXPECT_EQ(ReadWholeFile("Target.bin"), "new");
    EXPECT_FALSE(PathExists("target.bin"));

    // A missing source creates no target, and a target under a missing directory creates no
    // directory.
    CopyFile("missing.bin", "never.bin");
    EXPECT_FALSE(PathExists("never.bin"));
    CopyFile("source.bin", "nodir/copy.bin");
    EXPECT_FALSE(PathExists("nodir"));
}

TEST(FileSystem, ListDirectoryPutsDirectoriesFirst) {
    ScratchFolder folder;
    std::filesystem::create_directory("levels");
    WriteWholeFile("a.TXT", "x");
    WriteWholeFile("b.txt", "x");
    WriteWholeFile("c.bmp", "x");
    StringArray list;
    // The result packs directory count × 65536 + file count: 3 × 65536 + 2 = 196610. The pattern
    // picks "a.TXT" ignoring case, while directories, including "." and "..", are listed whatever
    // the pattern.
    EXPECT_EQ(ListDirectory("*.txt", list), 196610.0);  // 3 directories, 2 files
    ASSERT_EQ(list.d1, 5);
    std::vector<std::string> directories = {Text(list.At(0)), Text(list.At(1)), Text(list.At(2))};
    std::vector<std::string> files = {Text(list.At(3)), Text(list.At(4))};
    std::sort(directories.begin(), directories.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(directories, (std::vector<std::string>{".", "..", "levels"}));
    EXPECT_EQ(files, (std::vector<std::string>{"a.TXT", "b.txt"}));

    // An empty pattern matches no file but still lists the three directories; "*" adds all three
    // files.
    EXPECT_EQ(ListDirectory("", list), 3 * 65536.0);
    EXPECT_EQ(list.d1, 3);
    EXPECT_EQ(ListDirectory("*", list), 3 * 65536.0 + 3);
}

}  // namespace
