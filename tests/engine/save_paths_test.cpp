// Every whole-file save of the engine, one table row each, tried the ways a player's machine
// breaks them: a full disk, a read-only folder, a kill in mid-write and a link planted under a
// case variant of the name. Each time the old file must stay whole, the failure must be
// reported (the save's result and "can't write to file: <name>"), and no temporary file may be
// left once the next save of the target has run. A save that works syncs the folder after its
// rename and, run by root, keeps another user's owner and mode, but not the set-id bits or the
// file capability that belonged to the old bytes; in a sticky folder, where another user's file is
// not adopted, root's new file is no wider than the old one.
//
// The full disk is a file-size limit of 0 bytes (file_size_limit.h): every write to a file fails
// as on a full disk, for root as well. A kill in mid-write is the same limit with its signal left
// at its default, which kills the process at its first write to a file. In the read-only case
// root sets aside its power to override permissions; it is skipped only where the folder still
// stays writable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx2d/device_2d_fixture.h"
#include "runtime/file/file_system.h"
#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/string/basic_string.h"
#include "scene3d/mesh_object.h"
#include "support/disk_order_recorder.h"
#include "support/file_attributes.h"
#include "support/file_size_limit.h"
#include "support/permissions_enforced.h"

namespace {

using gfx2dtest::Device2DTest;
using gfx2dtest::Opaque;

constexpr int kSprite = 310;
constexpr int kNoResult = -1;  // the save has no result of its own: the message is its report
constexpr const char* kSource = "source.bin";
constexpr const char* kSourceBytes = "bytes to copy\r\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// --- The save paths -------------------------------------------------------------------------

// The other file of the folder: what the copy copies, and the file named after the target.
BasicString SourceBeside(const std::string& target) {
    return BasicString((std::filesystem::path(target).parent_path() / kSource).c_str());
}

int SaveIniStore(const std::string& target) {
    IniStore store;
    store.Load(target.c_str());
    store.Put(BasicString("Game"), BasicString("level"), BasicString("7"));
    store.Save();
    store.SetDirty(false);  // its destruction must not save a second time
    return kNoResult;
}

int SaveIniOnOpeningAnother(const std::string& target) {
    IniStore store;
    store.Load(target.c_str());
    store.Put(BasicString("Game"), BasicString("level"), BasicString("7"));
    store.Open(SourceBeside(target));
    return kNoResult;
}

int SaveGlobalIniAtShutdown(const std::string& target) {
    gIni->Load(target.c_str());
    gIni->Put(BasicString("Game"), BasicString("level"), BasicString("7"));
    FlushIniStore();
    gIni->SetDirty(false);
    return kNoResult;
}

int SaveGlobalIniAtExit(const std::string& target) {
    gIni->Load(target.c_str());
    gIni->Put(BasicString("Game"), BasicString("level"), BasicString("7"));
    ReleaseIniStore();
    return kNoResult;
}

int WriteBackLineFileOnNamingAnother(const std::string& target) {
    WriteLineFileText(BasicString(target.c_str()), 2, BasicString("new line"));
    BasicString line;
    ReadLineFileText(SourceBeside(target), 0, line);
    return kNoResult;
}

int WriteBackLineFileAtShutdown(const std::string& target) {
    WriteLineFileText(BasicString(target.c_str()), 2, BasicString("new line"));
    FlushLineCache();
    return kNoResult;
}

int SaveMesh(const std::string& target) {
    MeshObjectX mesh;
    mesh.colours.Append(0x00112233u);
    mesh.texU.Append(0.5f);
    mesh.texV.Append(0.25f);
    MeshFrame frame;
    frame.records.Append(PackedVertex{1, 2, 3, 4, 0});
    mesh.frames.Append(frame);
    return mesh.SaveMwq(target.c_str());
}

int CopyIntoTarget(const std::string& target) {
    CopyFile(SourceBeside(target), BasicString(target.c_str()));
    return kNoResult;
}

int SaveSpriteFile(const std::string& target) { return gOpenGLRainbows->WriteSpriteFile(kSprite, target.c_str()); }
int SaveScreenshot(const std::string& target) { return gOpenGLRainbows->SaveScreenshot(target.c_str()); }
int SaveSpriteImageBmp(const std::string& target) { return gOpenGLRainbows->sprites[kSprite].SaveBmp(target.c_str()); }

struct SavePath {
    const char* name;
    const char* target;  // the file name in the test's folder
    const char* oldBytes;
    int (*save)(const std::string& target);
};

// Test names show the row's name.
void PrintTo(const SavePath& path, std::ostream* out) { *out << path.name; }

const SavePath kSavePaths[] = {
    {"IniSave", "options.ini", "[Game]\r\nlevel=3\r\n", SaveIniStore},
    {"IniSaveOnOpeningAnother", "options.ini", "[Game]\r\nlevel=3\r\n", SaveIniOnOpeningAnother},
    {"IniSaveAtShutdown", "options.ini", "[Game]\r\nlevel=3\r\n", SaveGlobalIniAtShutdown},
    {"IniSaveAtExit", "options.ini", "[Game]\r\nlevel=3\r\n", SaveGlobalIniAtExit},
    {"LineFileWriteBackOnNamingAnother", "lines.txt", "a\r\nb\r\nc\r\n", WriteBackLineFileOnNamingAnother},
    {"LineFileWriteBackAtShutdown", "lines.txt", "a\r\nb\r\nc\r\n", WriteBackLineFileAtShutdown},
    {"MeshSave", "mesh.mwq", "an older mesh file", SaveMesh},
    {"CopyFile", "copy.bin", "the old copy, longer than the source", CopyIntoTarget},
    {"SpriteAsBmp", "sprite.bmp", "an older picture", SaveSpriteFile},
    {"SpriteAsPng", "sprite.png", "an older picture", SaveSpriteFile},
    {"ScreenshotAsBmp", "screen.bmp", "an older picture", SaveScreenshot},
    {"ScreenshotAsPng", "screen.png", "an older picture", SaveScreenshot},
    {"SpriteImageBmp", "image.bmp", "an older picture", SaveSpriteImageBmp},
};

// --- The broken machine ---------------------------------------------------------------------

// A private folder of its own for each test, removed with everything in it.
class SaveFolder {
public:
    SaveFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-saves-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~SaveFolder() {
        std::error_code ignored;
        if (path_.empty()) return;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

// Standard output into a pipe while it lives: a captured file, as gtest's capture makes, would be
// under the file-size limit too. Holds the few lines of a save (a pipe's 64 KB).
class PipeCapture {
public:
    PipeCapture() {
        std::fflush(stdout);
        if (pipe(pipe_) != 0) return;
        saved_ = dup(STDOUT_FILENO);
        dup2(pipe_[1], STDOUT_FILENO);
    }
    std::string Take() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(pipe_[1]);
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
        close(pipe_[0]);
        return out;
    }

private:
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

class SavePathTest : public Device2DTest, public testing::WithParamInterface<SavePath> {
protected:
    void SetUp() override {
        Device2DTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        MakeSprite(kSprite, 3, 2, [](int x, int y) { return Opaque(0x102030u * static_cast<uint32_t>(x + 3 * y + 1)); });
        WriteAll(folder_.Path(kSource), kSourceBytes);
        WriteAll(Target(), GetParam().oldBytes);
    }
    void TearDown() override {
        gIni->SetDirty(false);
        gIni->Release();
        gLineCache->dirty = 0;
        FlushLineCache();
        gOpenGLRainbows->FreeSprite(kSprite);
    }

    std::string Target() const { return folder_.Path(GetParam().target); }

    // Runs the row's save, keeping what it printed.
    int Save() {
        PipeCapture capture;
        const int result = GetParam().save(Target());
        output_ = capture.Take();
        return result;
    }
    // In a child process: the save, killed by the kernel at its first write to a file.
    [[noreturn]] void SaveDyingAtTheFirstWrite() {
        signal(SIGXFSZ, SIG_DFL);
        rlimit none;
        getrlimit(RLIMIT_FSIZE, &none);
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        GetParam().save(Target());
        std::_Exit(0);
    }
    bool ReportedFailure() const { return output_.find("can't write to file: " + Target() + "\n") != std::string::npos; }

    void ExpectFailedAndOldFileKept(int result) {
        EXPECT_NE(result, 1) << output_;
        EXPECT_TRUE(ReportedFailure()) << output_;
        EXPECT_EQ(ReadAll(Target()), GetParam().oldBytes);
        EXPECT_EQ(folder_.Entries(), (std::set<std::string>{kSource, GetParam().target}));
    }

    SaveFolder folder_;
    std::string output_;
};

TEST_P(SavePathTest, SavesOverTheOldFile) {
    const int result = Save();
    EXPECT_NE(result, 0) << output_;
    EXPECT_FALSE(ReportedFailure()) << output_;
    const std::string saved = ReadAll(Target());
    EXPECT_FALSE(saved.empty());
    EXPECT_NE(saved, GetParam().oldBytes);
    EXPECT_EQ(folder_.Entries(), (std::set<std::string>{kSource, GetParam().target}));
}

TEST_P(SavePathTest, AFullDiskKeepsTheOldFile) {
    int result;
    {
        FileSizeLimit full(0);
        if (!full.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
        result = Save();
    }
    ExpectFailedAndOldFileKept(result);
}

TEST_P(SavePathTest, AReadOnlyFolderKeepsTheOldFile) {
    ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);
    int result;
    {
        PermissionsEnforced enforced;
        const std::string probe = folder_.Path("probe");
        if (FILE* f = std::fopen(probe.c_str(), "wb")) {
            std::fclose(f);
            std::remove(probe.c_str());
            GTEST_SKIP() << "this user may write into a read-only folder";
        }
        result = Save();
    }
    ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
    ExpectFailedAndOldFileKept(result);
}

// The process dies at its first write to the new file: the old file is whole, the temporary
// file is left behind, and the next save of that target clears it away.
TEST_P(SavePathTest, AKillInMidWriteKeepsTheOldFileAndTheNextSaveClearsUp) {
    std::fflush(stdout);
    EXPECT_EXIT(SaveDyingAtTheFirstWrite(), testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(ReadAll(Target()), GetParam().oldBytes);
    EXPECT_EQ(folder_.Entries().size(), 3u) << "the killed save's temporary file";

    EXPECT_NE(Save(), 0) << output_;
    EXPECT_NE(ReadAll(Target()), GetParam().oldBytes);
    EXPECT_EQ(folder_.Entries(), (std::set<std::string>{kSource, GetParam().target}));
}

// A link whose name differs from the target only in case points outside the folder: the save
// replaces the link with its file and leaves the outside file alone.
TEST_P(SavePathTest, ACaseVariantLinkIsReplacedNotWrittenThrough) {
    SaveFolder outside;
    const std::string victim = outside.Path("victim");
    WriteAll(victim, GetParam().oldBytes);
    std::string variant = GetParam().target;
    for (char& c : variant) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::remove(Target().c_str());
    ASSERT_EQ(symlink(victim.c_str(), folder_.Path(variant).c_str()), 0);

    EXPECT_NE(Save(), 0) << output_;
    EXPECT_EQ(ReadAll(victim), GetParam().oldBytes);
    struct stat link;
    ASSERT_EQ(lstat(folder_.Path(variant).c_str(), &link), 0);
    EXPECT_TRUE(S_ISREG(link.st_mode));
    EXPECT_NE(ReadAll(folder_.Path(variant)), GetParam().oldBytes);
    EXPECT_EQ(folder_.Entries(), (std::set<std::string>{kSource, variant}));
}

// The disk's order: the whole new file synced, renamed over the target, then the folder synced,
// so that a save reported as done survives a power cut.
TEST_P(SavePathTest, TheFolderIsSyncedAfterTheRename) {
    DiskOrderRecorder recorder;
    EXPECT_NE(Save(), 0) << output_;
    const std::vector<std::string>& calls = DiskOrderRecorder::Calls();
    ASSERT_EQ(calls.size(), 3u) << output_;
    EXPECT_EQ(calls[0].rfind("sync file of ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0], "sync file of 0 bytes");
    EXPECT_EQ(calls[1], "rename temporary to " + Target());
    EXPECT_EQ(calls[2], "sync folder " + folder_.path() + "/");
}

// Root saving over another user's helper keeps owner, group, mode and user attributes, but not
// what belongs to the old bytes: its set-id bits and its file capability.
TEST_P(SavePathTest, RootKeepsTheOldOwnerAndModeNotWhatBelongsToTheOldBytes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(Target().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(Target().c_str(), 04750), 0);
    const std::string capability = DacReadSearchCapability();
    const std::string target = Target();
    const bool attributes =
        lsetxattr(target.c_str(), "user.origin", "boxhop", 6, 0) == 0 &&
        lsetxattr(target.c_str(), "security.capability", capability.data(), capability.size(), 0) == 0;
    EXPECT_NE(Save(), 0) << output_;
    struct stat saved;
    ASSERT_EQ(stat(Target().c_str(), &saved), 0);
    EXPECT_NE(ReadAll(Target()), GetParam().oldBytes);
    EXPECT_EQ(saved.st_uid, kNobody);
    EXPECT_EQ(saved.st_gid, kNobody);
    EXPECT_EQ(saved.st_mode & 07777, 0750u);
    if (!attributes) GTEST_SKIP() << "the file system here holds no user attributes or capabilities";
    EXPECT_EQ(AttributeOf(Target(), "user.origin"), "boxhop");
    EXPECT_EQ(AttributeOf(Target(), "security.capability"), "(none)");
}

// Root saving, under umask 000, over another user's 0640 file in a shared sticky folder (1777):
// the file is not adopted, and root's own new file is no wider than the old one, 0600.
TEST_P(SavePathTest, RootsSaveInAStickyFolderIsNoWiderThanTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chmod(folder_.path().c_str(), 01777), 0);
    ASSERT_EQ(chown(Target().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(Target().c_str(), 0640), 0);
    const mode_t umaskBefore = umask(0);
    const int result = Save();
    umask(umaskBefore);
    EXPECT_NE(result, 0) << output_;
    struct stat saved;
    ASSERT_EQ(stat(Target().c_str(), &saved), 0);
    EXPECT_NE(ReadAll(Target()), GetParam().oldBytes);
    EXPECT_EQ(saved.st_uid, 0u);
    EXPECT_EQ(saved.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(EverySavePath, SavePathTest, testing::ValuesIn(kSavePaths),
                         [](const testing::TestParamInfo<SavePath>& row) { return std::string(row.param.name); });

}  // namespace
