// The host's atomic replace never gives anyone access the old file did not give: its ACL and
// extended attributes go over to the new file, a folder's default ACL does not slip in, and where
// the group cannot be kept the group's bits go. And however many leftovers of other targets a
// folder holds, a save still finds and removes its own target's.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/host/atomic_replace.h"
#include "runtime/file/scratch_folder.h"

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

// The attribute's value, or "(none)".
std::string Attribute(const std::string& path, const char* name) {
    std::vector<char> value(65536);
    const ssize_t size = lgetxattr(path.c_str(), name, value.data(), value.size());
    return size < 0 ? "(none)" : std::string(value.data(), static_cast<std::size_t>(size));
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
};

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
    const std::string acl =
        AclBytes({{kUserObj, 6, kNoId}, {kUser, 4, 777}, {kGroupObj, 0, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
    std::string why = CannotHold(path, "system.posix_acl_access", acl);
    if (why.empty()) why = CannotHold(path, "user.origin", "boxhop");
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(ModeOf(path), 0640u);

    ASSERT_TRUE(GetParam().replace(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(path, "user.origin"), "boxhop");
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
    EXPECT_EQ(Attribute(path, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(ModeOf(path), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Ways, AccessIsKept,
                         testing::Values(ReplaceWay{"Save", Replace}, ReplaceWay{"ChannelOpen", ReplaceInPlace}),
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
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const gid_t groups[] = {kFileGroup};
            if (setgroups(c.inFileGroup ? 1 : 0, groups) != 0 || setgid(kOwnGroup) != 0 || setuid(kSaver) != 0) _exit(2);
            _exit(Replace(path, "saved by its owner") ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
