// ReplacingFile, the one way whole files are saved: the temporary name fits beside any target
// and is never used twice, leftovers of killed saves of the same target are cleared by the next
// save and no others (a folder looked through once a run), a save still running keeps its temporary file whatever its process id, the
// new file keeps the old one's owner and permissions but not its set-id bits, the disk sees
// the file synced before the rename and the folder synced after it, and a failed save keeps the
// old file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "runtime/file/replacing_file.h"
#include "runtime/file/scratch_folder.h"
#include "support/disk_order_recorder.h"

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
        EXPECT_NE(temp, ReplacingFile::TemporaryName(target)) << "a fresh name every time";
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

// The stem of a target's temporary names: everything before the process id.
std::string Stem(const std::string& target) {
    const std::string temp = ReplacingFile::TemporaryName(target);
    const std::size_t token = temp.rfind('-');
    return temp.substr(0, temp.rfind('-', token - 1) + 1);
}

TEST(ReplacingFile, TheNextSaveClearsOnlyItsOwnTargetsLeftovers) {
    ScratchFolder folder;
    StdoutCapture capture;
    const std::string stem = Stem("scores.dat");
    const std::string live = ReplacingFile::TemporaryName("scores.dat");
    const std::set<std::string> kept = {Stem("other.dat") + "4242", stem + "notapid", stem, stem + "12-short", live};
    for (const std::string& name : {stem + "4242", stem + "1", stem + "77-0123456789abcdef", ReplacingFile::TemporaryName("scores.dat")}) {
        WriteWholeFile(name, "left by a killed save");
    }
    for (const std::string& name : kept) WriteWholeFile(name, "not ours, or a save still running");
    // A save still running, in this process or another with the same id, holds its file's lock.
    const int running = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(running, LOCK_EX), 0);

    ASSERT_TRUE(Save("scores.dat", "new"));
    close(running);
    std::set<std::string> expected = kept;
    expected.insert("scores.dat");
    EXPECT_EQ(Entries(), expected);
}

// A folder is looked through for leftovers once a run, at its first save there: what that look
// found goes at the save of its own target, however many saves come between; a leftover made
// after it waits for a later run.
TEST(ReplacingFile, AFolderIsLookedThroughForLeftoversOnceARun) {
    ScratchFolder folder;
    StdoutCapture capture;
    const std::string early = Stem("b.png") + "4242";
    WriteWholeFile(early, "left by a save killed before this run saved here");
    ASSERT_TRUE(Save("a.png", "a"));
    const std::string late = Stem("b.png") + "4243";
    WriteWholeFile(late, "left by a save killed since");
    ASSERT_TRUE(Save("b.png", "b"));
    EXPECT_EQ(Entries(), (std::set<std::string>{"a.png", "b.png", late}));
}

// Two saves of one target at once under one process id, as processes in two PID namespaces
// sharing a folder have: neither removes the other's file, and each replaces the target whole.
TEST(ReplacingFile, SavesUnderTheSameProcessIdKeepEachOthersFiles) {
    ScratchFolder folder;
    StdoutCapture capture;
    WriteWholeFile("shared.ini", "old");
    ReplacingFile first;
    ASSERT_TRUE(first.Open("shared.ini"));
    std::fputs("first, ", first.file());
    std::fflush(first.file());
    ASSERT_TRUE(Save("shared.ini", "second"));
    EXPECT_EQ(ReadWholeFile("shared.ini"), "second");
    std::fputs("whole", first.file());
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(ReadWholeFile("shared.ini"), "first, whole");
    EXPECT_EQ(Entries(), (std::set<std::string>{"shared.ini"}));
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
                              "ok, write mode - simply fopen now (0)\ncan't write to file: folder.dat\n");
    EXPECT_EQ(ReadWholeFile("keep.dat"), "old");
    EXPECT_EQ(Entries(), (std::set<std::string>{"keep.dat", "folder.dat"}));
}

// Root saving over another user's file keeps owner, group and mode, but not the set-id bits,
// which belong to the old bytes; a user who may not keep the owner makes the file their own, and
// the group's bits go with the group.
TEST(ReplacingFile, OwnerAndGroupAreKeptAndTheSetIdBitsGo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kOtherUser = 12345;
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    StdoutCapture capture;
    WriteWholeFile("tool", "old");
    ASSERT_EQ(chown("tool", kNobody, kNobody), 0);
    ASSERT_EQ(chmod("tool", 04750), 0);

    ASSERT_TRUE(Save("tool", "saved by root"));
    struct stat saved;
    ASSERT_EQ(stat("tool", &saved), 0);
    EXPECT_EQ(saved.st_uid, kNobody);
    EXPECT_EQ(saved.st_gid, kNobody);
    EXPECT_EQ(saved.st_mode & 07777, 0750u);

    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
        _exit(Save("tool", "saved by another user") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile("tool"), "saved by another user");
    ASSERT_EQ(stat("tool", &saved), 0);
    EXPECT_EQ(saved.st_uid, kOtherUser);
    EXPECT_EQ(saved.st_mode & 07777, 0700u) << "the group, not kept, loses its bits too";
}

// The disk order, seen through the calls: the whole file synced, then renamed over the target,
// then the target's folder synced. A failed folder sync fails the save.
TEST(ReplacingFile, TheFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
    ScratchFolder folder;
    StdoutCapture capture;
    std::filesystem::create_directory("saves");
    const std::string absolute = folder.Path() + "/saves/slot.dat";
    const std::pair<std::string, std::string> targets[] = {{"slot.dat", "."}, {absolute, folder.Path() + "/saves/"}};
    for (const auto& [target, syncedFolder] : targets) {
        DiskOrderRecorder recorder;
        ASSERT_TRUE(Save(target, "12345"));
        EXPECT_EQ(DiskOrderRecorder::Calls(), (std::vector<std::string>{"sync file of 5 bytes", "rename temporary to " + target,
                                                                        "sync folder " + syncedFolder}));
    }
    DiskOrderRecorder failing(true);
    EXPECT_FALSE(Save("slot.dat", "new"));
    EXPECT_NE(capture.Take().find("can't write to file: slot.dat\n"), std::string::npos);
}

}  // namespace
