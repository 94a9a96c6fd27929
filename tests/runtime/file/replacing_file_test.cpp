// ReplacingFile, the one way whole files are saved: the temporary name fits beside any target,
// leftovers of killed saves of the same target are cleared by the next save and no others,
// the new file keeps the old one's permissions, and a failed save keeps the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "runtime/file/replacing_file.h"
#include "runtime/file/scratch_folder.h"

namespace {

std::set<std::string> Entries() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
    return names;
}

// Saves `bytes` to the name; the Commit result.
bool Save(const std::string& name, const std::string& bytes) {
    ReplacingFile out;
    if (!out.Open(name.c_str())) return false;
    std::fputs(bytes.c_str(), out.file());
    return out.Commit();
}

TEST(ReplacingFile, TemporaryNamesSitBesideTheTargetAndStayShort) {
    const std::string longest(255, 'n');
    for (const std::string& target : {std::string("a.ini"), "dir/sub/" + longest, "/" + longest}) {
        const std::string temp = ReplacingFile::TemporaryName(target);
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        EXPECT_EQ(temp.compare(0, folder.size(), folder), 0) << temp;
        EXPECT_LE(temp.size() - folder.size(), 64u) << temp;
        EXPECT_EQ(temp, ReplacingFile::TemporaryName(target)) << "one name per target and process";
    }
    EXPECT_NE(ReplacingFile::TemporaryName("a.ini"), ReplacingFile::TemporaryName("b.ini"));
    EXPECT_NE(ReplacingFile::TemporaryName("a.ini"), ReplacingFile::TemporaryName("A.ini"));
}

TEST(ReplacingFile, TheLongestNamesSave) {
    ScratchFolder folder;
    StdoutCapture capture;
    for (std::size_t length : {243u, 244u, 250u, 255u}) {
        const std::string name(length, 'x');
        WriteWholeFile(name, "old");
        EXPECT_TRUE(Save(name, "new")) << length;
        EXPECT_EQ(ReadWholeFile(name), "new") << length;
        EXPECT_EQ(Entries(), (std::set<std::string>{name})) << length;
        std::filesystem::remove(name);
    }
}

TEST(ReplacingFile, TheNextSaveClearsOnlyItsOwnTargetsLeftovers) {
    ScratchFolder folder;
    StdoutCapture capture;
    const std::string mine = ReplacingFile::TemporaryName("scores.dat");
    const std::string stem = mine.substr(0, mine.rfind('-') + 1);
    const std::string other = ReplacingFile::TemporaryName("other.dat");
    const std::string otherStem = other.substr(0, other.rfind('-') + 1);
    const std::set<std::string> kept = {otherStem + "4242", stem + "notapid", stem};
    for (const std::string& name : {stem + "4242", stem + "1", mine}) WriteWholeFile(name, "left by a killed save");
    for (const std::string& name : kept) WriteWholeFile(name, "not ours");

    ASSERT_TRUE(Save("scores.dat", "new"));
    std::set<std::string> expected = kept;
    expected.insert("scores.dat");
    EXPECT_EQ(Entries(), expected);
}

TEST(ReplacingFile, TheNewFileKeepsTheOldPermissions) {
    ScratchFolder folder;
    StdoutCapture capture;
    WriteWholeFile("private.ini", "old");
    ASSERT_EQ(chmod("private.ini", 0600), 0);
    ASSERT_TRUE(Save("private.ini", "new"));
    struct stat saved;
    ASSERT_EQ(stat("private.ini", &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, 0600u);
}

TEST(ReplacingFile, AFailedSaveKeepsTheOldFileAndSaysSo) {
    ScratchFolder folder;
    WriteWholeFile("keep.dat", "old");
    StdoutCapture capture;
    {
        ReplacingFile out;
        ASSERT_TRUE(out.Open("keep.dat"));
        std::fputs("half", out.file());
        out.MarkFailed();
        EXPECT_FALSE(out.Commit());
    }
    {
        ReplacingFile out;  // abandoned without a commit
        ASSERT_TRUE(out.Open("keep.dat"));
        std::fputs("half", out.file());
    }
    std::filesystem::create_directory("folder.dat");  // a target that cannot be replaced
    EXPECT_FALSE(Save("folder.dat", "new"));
    EXPECT_EQ(capture.Take(), "ok, write mode - simply fopen now (1)\ncan't write to file: keep.dat\n"
                              "ok, write mode - simply fopen now (1)\n"
                              "ok, write mode - simply fopen now (1)\ncan't write to file: folder.dat\n");
    EXPECT_EQ(ReadWholeFile("keep.dat"), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"keep.dat", "folder.dat"}));
}

}  // namespace
