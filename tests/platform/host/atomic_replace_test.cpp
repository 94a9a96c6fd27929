// The host's atomic replace never gives anyone access the old file did not give: its ACL and the
// attributes that say who may reach it go over to the new file, a folder's default ACL does not
// slip in, and where the group cannot be kept the group's bits go. What belongs to the old bytes
// (file capabilities, integrity hashes, trusted attributes, set-id bits) never goes over. A link
// at the target gives way to a file with its target's access; a stranger's file in a sticky
// folder is not adopted, and wherever the owner or group cannot be kept nobody gains access; a
// channel writes in place into a shared file the sticky rule keeps it from replacing; a folder
// that keeps every file gets no temporary file, even one the saver cannot list; a bind-mounted
// target keeps its old file. And however many leftovers of other targets a folder holds, a save
// still finds and removes its own target's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/host/atomic_replace.h"
#include "runtime/file/scratch_folder.h"
#include "support/file_attributes.h"

namespace {

// One entry of a POSIX ACL as the kernel stores it in "system.posix_acl_access": tag, permission
// bits, and the user or group id (for the named entries only).
struct AclEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFFu;

std::string AclBytes(std::initializer_list<AclEntry> entries) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // the format's version
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// An ACL of a file 0640 that lets user 777 read and the owning group nothing (the mask's "r" is
// the mode's group bits).
std::string User777ReadsAcl() {
    return AclBytes({{kUserObj, 6, kNoId}, {kUser, 4, 777}, {kGroupObj, 0, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
}

// Why this file system cannot hold the attribute, or "" when it can.
std::string CannotHold(const std::string& path, const char* name, const std::string& value) {
    if (lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0) return "";
    return errno == ENOTSUP ? std::string("the file system here has no ") + name : std::string("setting ") + name + " failed";
}

mode_t ModeOf(const std::string& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

bool Replace(const std::string& path, const std::string& bytes) {
    AtomicReplace out;
    if (!out.Open(path)) return false;
    std::fputs(bytes.c_str(), out.file());
    return out.Commit();
}

// The file a written channel keeps open, replaced at its open.
bool ReplaceInPlace(const std::string& path, const std::string& bytes) {
    FILE* f = AtomicReplace::CreateInPlace(path);
    if (!f) return false;
    std::fputs(bytes.c_str(), f);
    return std::fclose(f) == 0;
}

struct ReplaceWay {
    const char* name;
    bool (*replace)(const std::string& path, const std::string& bytes);
    bool keepsFileOpen;  // a channel's open: the old contents are gone at the open whichever way
};

const ReplaceWay kWays[] = {{"Save", Replace, false}, {"ChannelOpen", ReplaceInPlace, true}};

// The exit status of `body` run in a child process, -1 when it did not exit.
int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Runs the save as user `uid` of group `gid`, in the supplementary groups given; 0 when it worked,
// 1 when it failed, 2 when the user could not be taken on.
int SaveAs(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<bool()>& save) {
    return InChild([&] {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return 2;
        return save() ? 0 : 1;
    });
}

// Who runs a save or a probe: user, group and supplementary groups; no passwd entry needed.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Runs `body` in a child as `who` under `mask`; its result, 255 when the user could not be taken on.
int RunAs(const Identity& who, mode_t mask, const std::function<int()>& body) {
    return InChild([&] {
        umask(mask);
        if (setgroups(who.groups.size(), who.groups.data()) != 0 || setresgid(who.gid, who.gid, who.gid) != 0 ||
            setresuid(who.uid, who.uid, who.uid) != 0) {
            return 255;
        }
        return body();
    });
}

// What `who` may do with the file at the path: 4 to read, 2 to write, as the kernel decides.
int AccessOf(const Identity& who, const std::string& path) {
    return RunAs(who, 022, [&path] { return (access(path.c_str(), R_OK) == 0 ? 4 : 0) | (access(path.c_str(), W_OK) == 0 ? 2 : 0); });
}

std::set<std::string> EntriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void PrintTo(const ReplaceWay& way, std::ostream* out) { *out << way.name; }

class AccessIsKept : public testing::TestWithParam<ReplaceWay> {};

// Mode 0640 under an ACL that lets user 777 read and the owning group nothing (the mask's "r" is
// the mode's group bits): after a save the owning group still reads nothing, user 777 still reads,
// and a user attribute is still there.
TEST_P(AccessIsKept, TheAclAndUserAttributesGoOverToTheNewFile) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "/scores.dat";
    WriteWholeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string acl = User777ReadsAcl();
    std::string why = CannotHold(path, "system.posix_acl_access", acl);
    if (why.empty()) why = CannotHold(path, "user.origin", "boxhop");
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(ModeOf(path), 0640u);

    ASSERT_TRUE(GetParam().replace(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(AttributeOf(path, "user.origin"), "boxhop");
    EXPECT_EQ(ModeOf(path), 0640u);
}

// A folder whose default ACL would let user 777 read every new file: the old file had no ACL,
// so the new one has none either.
TEST_P(AccessIsKept, AFoldersDefaultAclDoesNotSlipIn) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "/private.dat";
    WriteWholeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const std::string byDefault =
        AclBytes({{kUserObj, 7, kNoId}, {kUser, 4, 777}, {kGroupObj, 0, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
    const std::string why = CannotHold(folder.Path(), "system.posix_acl_default", byDefault);
    if (!why.empty()) GTEST_SKIP() << why;

    ASSERT_TRUE(GetParam().replace(path, "new"));
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(ModeOf(path), 0600u);
}

// Root's save over another user's 06755 file, and that user's own save over it: the owner and the
// group stay, the set-id bits go, as a write into the old file would clear them. Run by an
// ordinary user, only the owner's own save.
TEST_P(AccessIsKept, TheSetIdBitsGoAtEverySave) {
    const bool root = geteuid() == 0;
    const uid_t owner = root ? 12345 : geteuid();
    const gid_t group = root ? 12345 : getegid();
    for (const bool byOwner : {false, true}) {
        if (!root && !byOwner) continue;
        SCOPED_TRACE(byOwner ? "the owner's own save" : "root's save");
        ScratchFolder folder;
        const std::string path = folder.Path() + "/tool";
        WriteWholeFile(path, "old");
        ASSERT_EQ(chown(folder.Path().c_str(), owner, group), 0);
        ASSERT_EQ(chown(path.c_str(), owner, group), 0);
        ASSERT_EQ(chmod(path.c_str(), 06755), 0);
        const auto save = [&path] { return GetParam().replace(path, "new"); };
        if (byOwner && root) {
            ASSERT_EQ(SaveAs(owner, group, {}, save), 0);
        } else {
            ASSERT_TRUE(save());
        }
        struct stat saved{};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        EXPECT_EQ(ReadWholeFile(path), "new");
        EXPECT_EQ(saved.st_uid, owner);
        EXPECT_EQ(saved.st_gid, group);
        EXPECT_EQ(saved.st_mode & 07777, 0755u);
    }
}

// game/s.ini leads to ../priv/s.ini, another user's file 0600 with a user attribute: the link
// gives way to a file no wider than the one the data came from, and priv/s.ini stays as it was.
TEST_P(AccessIsKept, ALinkGivesWayToAFileWithItsTargetsAccess) {
    ScratchFolder folder;
    const std::string target = folder.Path() + "/priv/s.ini", link = folder.Path() + "/game/s.ini";
    WriteWholeFile(target, "secret=42");
    std::filesystem::create_directory(folder.Path() + "/game");
    ASSERT_EQ(symlink("../priv/s.ini", link.c_str()), 0);
    const uid_t owner = geteuid() == 0 ? 12345 : geteuid();
    ASSERT_EQ(chown(target.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string why = CannotHold(target, "user.origin", "boxhop");
    if (!why.empty()) GTEST_SKIP() << why;

    ASSERT_TRUE(GetParam().replace(link, "secret=43"));
    struct stat saved{};
    ASSERT_EQ(lstat(link.c_str(), &saved), 0);
    EXPECT_TRUE(S_ISREG(saved.st_mode));
    EXPECT_EQ(saved.st_mode & 07777, 0600u);
    EXPECT_EQ(saved.st_uid, owner);
    EXPECT_EQ(AttributeOf(link, "user.origin"), "boxhop");
    EXPECT_EQ(ReadWholeFile(link), "secret=43");
    EXPECT_EQ(ReadWholeFile(target), "secret=42");
}

// A shared sticky folder (1777) of user 12345's, where a file at the name was made first, 0666: a
// file of the folder's owner is adopted as ever; one of user 34567's is not, and root's save gives
// a file of root's own, made as a fresh one, that 34567 cannot read.
TEST_P(AccessIsKept, RootAdoptsNoStrangersFileInAStickyFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
    constexpr uid_t kFolderOwner = 12345, kStranger = 34567;
    const mode_t umaskNow = umask(022);
    umask(umaskNow);
    for (const uid_t madeBy : {kFolderOwner, kStranger}) {
        SCOPED_TRACE(madeBy == kStranger ? "a stranger's file" : "the folder owner's file");
        ScratchFolder folder;
        ASSERT_EQ(chown(folder.Path().c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(chmod(folder.Path().c_str(), 01777), 0);
        const std::string path = folder.Path() + "/backup.dat";
        WriteWholeFile(path, "");
        ASSERT_EQ(chown(path.c_str(), madeBy, madeBy), 0);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);

        ASSERT_TRUE(GetParam().replace(path, "root's secret"));
        struct stat saved{};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        EXPECT_EQ(ReadWholeFile(path), "root's secret");
        EXPECT_EQ(saved.st_uid, madeBy == kStranger ? 0 : kFolderOwner);
        EXPECT_EQ(saved.st_mode & 07777, madeBy == kStranger ? 0666 & ~umaskNow : 0666u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, AccessIsKept, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<ReplaceWay>& row) { return std::string(row.param.name); });

// Throwaway users and groups: A owns the old file, in group T; B saves; the rest only probe.
constexpr uid_t kA = 40001, kB = 40002;
constexpr gid_t kGroupA = 40301, kGroupT = 40100, kGroupB = 40200;
const Identity kRoot{0, 0, {}};
const Identity kProbes[] = {
    {kA, kGroupA, {}},           // the old owner
    {40003, kGroupT, {}},        // a member of the old file's group
    {40004, kGroupB, {}},        // a member of B's own group
    {40005, 0, {}},              // a member of root's group
    {40006, 40300, {}},          // anyone else
};

// Who saves over what, where. The old file is A's (or B's own) with the mode and group given;
// B saves either through a link of its own at the name (the old file then lies in another
// folder) or over the file itself.
struct AccessCase {
    const char* row;
    bool byRoot;          // else B, in group T where `bInT`
    bool bInT;
    bool sticky;          // the name lies in root's 1777 folder, else in B's own 0755 one
    bool throughOwnLink;  // B's symbolic link at the name leads to the old file
    uid_t oldOwner;
    gid_t oldGroup;
    mode_t oldMode;
    mode_t umask;
    uid_t newOwner;
    mode_t newMode;
    bool aclDeniesAnyoneElse = false;  // an ACL denies the last probe what "other" grants
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.row; }

const AccessCase kAccessCases[] = {
    {"RootOverAPrivateFileInStickyFolder", true, false, true, false, kA, kGroupA, 0600, 022, 0, 0600},
    {"RootOverAPrivateFileUmask000", true, false, true, false, kA, kGroupA, 0600, 000, 0, 0600},
    {"RootOverAGroupReadableFile", true, false, true, false, kA, kGroupT, 0640, 022, 0, 0600},
    {"RootOverAFileItsGroupMayNotRead", true, false, true, false, kA, kGroupT, 0604, 000, 0, 0600},
    {"RootOverAnOpenFile", true, false, true, false, kA, kGroupA, 0666, 022, 0, 0644},
    {"UserThroughOwnLinkInStickyFolder", false, false, true, true, kA, kGroupT, 0640, 022, kB, 0600},
    {"GroupMemberThroughOwnLinkInStickyFolder", false, true, true, true, kA, kGroupT, 0640, 022, kB, 0600},
    {"GroupMemberThroughOwnLinkElsewhere", false, true, false, true, kA, kGroupT, 0640, 022, kB, 0640},
    {"GroupMemberThroughOwnLinkUmask077", false, true, false, true, kA, kGroupT, 0640, 077, kB, 0600},
    {"OwnerOutsideTheFilesGroup", false, false, false, false, kB, kGroupT, 0604, 022, kB, 0600},
    {"RootOverAFileWhoseAclDeniesOne", true, false, true, false, kA, kGroupT, 0644, 022, 0, 0600, true},
};

class AccessNeverWidens : public testing::TestWithParam<std::tuple<ReplaceWay, AccessCase>> {};

// Wherever the owner or the group cannot be kept, nobody who could not read or write the old
// file can read or write the new one (the kernel's own answer, asked as each probe user), and the
// new file's mode is the row's: no wider than the old file's nor than a fresh file's.
TEST_P(AccessNeverWidens, NobodyGainsReadOrWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save and probe as throwaway users";
    const auto& [way, c] = GetParam();
    ScratchFolder scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    const std::string shared = scratch.Path() + "/shared", elsewhere = scratch.Path() + "/elsewhere";
    std::filesystem::create_directory(shared);
    std::filesystem::create_directory(elsewhere);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
    if (c.sticky) {
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    } else {
        ASSERT_EQ(chown(shared.c_str(), kB, kGroupB), 0);
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    }
    const std::string name = shared + "/s.ini";
    const std::string old = c.throughOwnLink ? elsewhere + "/s.ini" : name;
    WriteWholeFile(old, "old");
    ASSERT_EQ(chown(old.c_str(), c.oldOwner, c.oldGroup), 0);
    ASSERT_EQ(chmod(old.c_str(), c.oldMode), 0);
    if (c.aclDeniesAnyoneElse) {
        const uint32_t denied = std::end(kProbes)[-1].uid;
        const std::string why = CannotHold(old, "system.posix_acl_access",
                                           AclBytes({{kUserObj, 6, kNoId}, {kUser, 0, denied}, {kGroupObj, 4, kNoId},
                                                     {kMask, 4, kNoId}, {kOther, 4, kNoId}}));
        if (!why.empty()) GTEST_SKIP() << why;
    }
    if (c.throughOwnLink) {
        ASSERT_EQ(symlink(old.c_str(), name.c_str()), 0);
        ASSERT_EQ(lchown(name.c_str(), kB, kGroupB), 0);
    }
    std::vector<int> before;
    for (const Identity& probe : kProbes) before.push_back(AccessOf(probe, old));

    const Identity saver = c.byRoot ? kRoot : Identity{kB, kGroupB, c.bInT ? std::vector<gid_t>{kGroupT} : std::vector<gid_t>{}};
    ASSERT_EQ(RunAs(saver, c.umask, [&] { return way.replace(name, "new") ? 0 : 1; }), 0);
    struct stat saved{};
    ASSERT_EQ(lstat(name.c_str(), &saved), 0);
    ASSERT_TRUE(S_ISREG(saved.st_mode));
    EXPECT_EQ(ReadWholeFile(name), "new");
    EXPECT_EQ(saved.st_uid, c.newOwner);
    EXPECT_EQ(saved.st_mode & 07777, c.newMode);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const int after = AccessOf(kProbes[i], name);
        EXPECT_EQ(after & ~before[i], 0) << "user " << kProbes[i].uid << " of group " << kProbes[i].gid << " gained "
                                         << (after & ~before[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(WaysAndCases, AccessNeverWidens,
                         testing::Combine(testing::ValuesIn(kWays), testing::ValuesIn(kAccessCases)),
                         [](const testing::TestParamInfo<std::tuple<ReplaceWay, AccessCase>>& row) {
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).row;
                         });

class StickyFolders : public testing::TestWithParam<ReplaceWay> {};

// A's 0660 file of group T in root's 1777 folder, opened by B: the sticky rule refuses B the
// rename. A member of T may write the file, so a channel's open writes into it in place, keeping
// A's owner, group and mode; a whole-file save fails and keeps the old file. B outside T can do
// neither. No temporary file is left.
TEST_P(StickyFolders, AChannelWritesInPlaceIntoASharedFileItMayNotReplace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as throwaway users";
    for (const bool bInT : {true, false}) {
        SCOPED_TRACE(bInT ? "B in the file's group" : "B outside it");
        ScratchFolder scratch;
        ASSERT_EQ(chmod(scratch.Path().c_str(), 01777), 0);
        const std::string path = scratch.Path() + "/shared.txt";
        WriteWholeFile(path, "old");
        ASSERT_EQ(chown(path.c_str(), kA, kGroupT), 0);
        ASSERT_EQ(chmod(path.c_str(), 0660), 0);
        const Identity b{kB, kGroupB, bInT ? std::vector<gid_t>{kGroupT} : std::vector<gid_t>{}};
        const bool opens = bInT && GetParam().keepsFileOpen;
        EXPECT_EQ(RunAs(b, 022, [&path] { return GetParam().replace(path, "new") ? 0 : 1; }), opens ? 0 : 1);
        struct stat now{};
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        EXPECT_EQ(ReadWholeFile(path), opens ? "new" : "old");
        EXPECT_EQ(now.st_uid, kA);
        EXPECT_EQ(now.st_gid, kGroupT);
        EXPECT_EQ(now.st_mode & 07777, 0660u);
        EXPECT_EQ(EntriesOf(scratch.Path()), std::set<std::string>{"shared.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, StickyFolders, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<ReplaceWay>& row) { return std::string(row.param.name); });

// One extended attribute of an old file and whether the new file has it too.
struct OldAttribute {
    const char* row;
    const char* name;
    std::string value;
    bool carried;
};

void PrintTo(const OldAttribute& old, std::ostream* out) { *out << old.row; }

const OldAttribute kOldAttributes[] = {
    {"Acl", "system.posix_acl_access", User777ReadsAcl(), true},
    {"User", "user.origin", "boxhop", true},
    {"SecurityLabel", "security.selinux", std::string("system_u:object_r:games_data_t:s0\0", 34), true},
    {"Capability", "security.capability", DacReadSearchCapability(), false},
    {"IntegrityHash", "security.ima", "\x04\x04" + std::string(32, '\xab'), false},
    {"IntegritySignature", "security.evm", "\x02" + std::string(20, '\xcd'), false},
    {"Trusted", "trusted.origin", "boxhop", false},
};

class WhatTheNewFileKeeps : public testing::TestWithParam<std::tuple<ReplaceWay, OldAttribute>> {};

// A helper 0640 with one attribute: after a save the new file has what says who may reach the
// file or how it is labelled, and nothing bound to the old bytes.
TEST_P(WhatTheNewFileKeeps, OnlyTheAttributesOfAccess) {
    const auto& [way, old] = GetParam();
    ScratchFolder folder;
    const std::string path = folder.Path() + "/helper";
    WriteWholeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string why = CannotHold(path, old.name, old.value);
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(AttributeOf(path, old.name), old.value);

    ASSERT_TRUE(way.replace(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(AttributeOf(path, old.name), old.carried ? old.value : "(none)");
    EXPECT_EQ(ModeOf(path), 0640u);
}

INSTANTIATE_TEST_SUITE_P(WaysAndAttributes, WhatTheNewFileKeeps,
                         testing::Combine(testing::ValuesIn(kWays), testing::ValuesIn(kOldAttributes)),
                         [](const testing::TestParamInfo<std::tuple<ReplaceWay, OldAttribute>>& row) {
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).row;
                         });

class FoldersThatKeepFiles : public testing::TestWithParam<ReplaceWay> {};

// A folder made append-only (chattr +a) lets nothing in it be renamed or removed: a save there
// fails before it writes and leaves no file behind; a channel's open empties the file in place,
// and what belonged to the old bytes (set-id bits, a trusted attribute) goes with them. Saved by
// the folder's owner, and by a user who may write the folder (0733) but not list it, whose file
// the flags must be learnt of without opening the folder.
TEST_P(FoldersThatKeepFiles, AnAppendOnlyFolderGetsNoTemporaryFile) {
    for (const bool byUser : {false, true}) {
        if (byUser && geteuid() != 0) continue;
        SCOPED_TRACE(byUser ? "a user who may write the folder but not list it" : "the folder's owner");
        ScratchFolder folder;
        const std::string path = folder.Path() + "/log.txt";
        WriteWholeFile(path, "old");
        if (byUser) {
            ASSERT_EQ(chmod(folder.Path().c_str(), 0733), 0);
            ASSERT_EQ(chown(path.c_str(), kB, kGroupB), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), 04755), 0);
        const bool trusted = !byUser && setxattr(path.c_str(), "trusted.origin", "old", 3, 0) == 0;
        const int fd = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool flagsRead = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        const int appendOnly = flags | FS_APPEND_FL;
        if (!flagsRead || ioctl(fd, FS_IOC_SETFLAGS, &appendOnly) != 0) {
            close(fd);
            GTEST_SKIP() << "a folder cannot be made append-only here (file flags and CAP_LINUX_IMMUTABLE needed)";
        }
        const auto save = [&path] { return GetParam().replace(path, "new"); };
        const bool replaced = byUser ? SaveAs(kB, kGroupB, {}, save) == 0 : save();
        const std::set<std::string> entries = EntriesOf(folder.Path());
        EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        close(fd);
        EXPECT_EQ(replaced, GetParam().keepsFileOpen);
        EXPECT_EQ(ReadWholeFile(path), GetParam().keepsFileOpen ? "new" : "old");
        EXPECT_EQ(entries, std::set<std::string>{"log.txt"});
        if (GetParam().keepsFileOpen) {
            struct stat now;
            ASSERT_EQ(stat(path.c_str(), &now), 0);
            EXPECT_EQ(now.st_mode & 07777, 0755u);
            if (trusted) {
                EXPECT_LT(getxattr(path.c_str(), "trusted.origin", nullptr, 0), 0);
            }
        }
    }
}

// One file bind-mounted over the target (as containers mount a setting file): no rename can
// replace it. A save fails and keeps the old file; a channel's open writes into it in place.
TEST_P(FoldersThatKeepFiles, ABindMountedFileKeepsItsOldBytesUnlessAChannelWrites) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "/config.ini", mounted = folder.Path() + "/mounted/config.ini";
    WriteWholeFile(path, "under the mount");
    WriteWholeFile(mounted, "old");
    const int result = InChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(mounted.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 2;
        }
        return GetParam().replace(path, "new") ? 0 : 1;
    });
    if (result == 2) GTEST_SKIP() << "no mount namespace of its own here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(result, GetParam().keepsFileOpen ? 0 : 1);
    EXPECT_EQ(ReadWholeFile(mounted), GetParam().keepsFileOpen ? "new" : "old");
    EXPECT_EQ(ReadWholeFile(path), "under the mount");
    EXPECT_EQ(EntriesOf(folder.Path()), (std::set<std::string>{"config.ini", "mounted"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, FoldersThatKeepFiles, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<ReplaceWay>& row) { return std::string(row.param.name); });

// A file 0640 owned by 12345:23456, saved by user 12345. A member of group 23456 keeps the group
// and its bits; anyone else cannot give the file to that group, and the group the new file gets
// instead gains nothing.
TEST(AtomicReplace, AGroupThatCannotBeKeptLosesItsBits) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
    constexpr uid_t kSaver = 12345;
    constexpr gid_t kFileGroup = 23456, kOwnGroup = 34567;
    struct Case {
        const char* saver;
        bool inFileGroup;
        gid_t group;
        mode_t mode;
    };
    for (const Case& c : {Case{"a member of the file's group", true, kFileGroup, 0640},
                          Case{"no member of the file's group", false, kOwnGroup, 0600}}) {
        SCOPED_TRACE(c.saver);
        ScratchFolder folder;
        ASSERT_EQ(chown(folder.Path().c_str(), kSaver, kOwnGroup), 0);
        const std::string path = folder.Path() + "/mine.sav";
        WriteWholeFile(path, "old");
        ASSERT_EQ(chown(path.c_str(), kSaver, kFileGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const std::vector<gid_t> groups = c.inFileGroup ? std::vector<gid_t>{kFileGroup} : std::vector<gid_t>{};
        ASSERT_EQ(SaveAs(kSaver, kOwnGroup, groups, [&path] { return Replace(path, "saved by its owner"); }), 0);
        struct stat saved{};
        ASSERT_EQ(stat(path.c_str(), &saved), 0);
        EXPECT_EQ(ReadWholeFile(path), "saved by its owner");
        EXPECT_EQ(saved.st_uid, kSaver);
        EXPECT_EQ(saved.st_gid, c.group);
        EXPECT_EQ(saved.st_mode & 07777, c.mode);
    }
}

// Leftovers of killed saves: `count` names of the target's, none locked.
void MakeLeftovers(const std::string& target, int count) {
    for (int i = 0; i < count; ++i) WriteWholeFile(AtomicReplace::TemporaryName(target), "");
}

int CountLeftovers(const std::string& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().filename().string().rfind(".quorbel-save-", 0) == 0 ? 1 : 0;
    }
    return count;
}

// A folder far past what a look through it remembers (4096 names): first a save of a name without
// leftovers looks through it, then mine.sav's save still removes all of its own, and so does the
// save of another target whose leftovers did not fit.
TEST(AtomicReplace, ASaveFindsItsOwnLeftoversAmongAnyNumberOfOthers) {
    struct Case {
        const char* folderHolds;
        int own, others;
    };
    for (const Case& c : {Case{"5,000 of its own among 1,000 others", 5000, 1000},
                          Case{"one of its own among 50,000 of other names", 1, 50000}}) {
        SCOPED_TRACE(c.folderHolds);
        ScratchFolder folder;
        const std::string mine = folder.Path() + "/mine.sav";
        MakeLeftovers(mine, c.own);
        for (int i = 0; i < c.others; ++i) MakeLeftovers(folder.Path() + "/other-" + std::to_string(i) + ".sav", 1);
        ASSERT_EQ(CountLeftovers(folder.Path()), c.own + c.others);

        ASSERT_TRUE(Replace(folder.Path() + "/first.sav", "first"));
        ASSERT_TRUE(Replace(mine, "mine"));
        EXPECT_EQ(CountLeftovers(folder.Path()), c.others) << "all of mine.sav's own went, and only those";
        for (int i = c.others - 3; i < c.others; ++i) {
            ASSERT_TRUE(Replace(folder.Path() + "/other-" + std::to_string(i) + ".sav", "other"));
        }
        EXPECT_EQ(CountLeftovers(folder.Path()), c.others - 3);
    }
}

}  // namespace
