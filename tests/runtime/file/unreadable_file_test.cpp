// A file that is there but cannot be read is not a missing file: the INI store and the line
// cache report it as a failed load and never save over it. The causes, one row each: no
// descriptor free at the load (as while a session holds many), no permission to read it (for
// root too), and a folder at the name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/file/scratch_folder.h"
#include "support/descriptors_exhausted.h"
#include "support/permissions_enforced.h"
#include "support/runtime_error_probe.h"

namespace {

constexpr const char* kIni = "[Game]\r\nlevel=3\r\nlives=4\r\n[Audio]\r\nvolume=7\r\nmusic=1\r\n";
constexpr const char* kLines = "one\r\ntwo\r\nthree\r\nfour\r\n";

enum class Cause { kNoDescriptorFree, kNoPermission, kFolderAtTheName };

std::string CauseName(Cause cause) {
    const char* names[] = {"NoDescriptorFree", "NoPermission", "FolderAtTheName"};
    return names[static_cast<int>(cause)];
}

void PrintTo(Cause cause, std::ostream* os) { *os << CauseName(cause); }

// Makes the file unreadable while it lives; the file's bytes stay as they are. (No virtual calls:
// the sanitizer's checks of them need descriptors.)
class Unreadable {
public:
    Unreadable(Cause cause, const std::string& name) : name_(name) {
        if (cause == Cause::kNoDescriptorFree) exhausted_.emplace();
        if (cause != Cause::kNoPermission) return;
        chmod(name_.c_str(), 0);
        enforced_.emplace();
        unreadable_ = true;
    }
    ~Unreadable() {
        enforced_.reset();
        if (unreadable_) chmod(name_.c_str(), 0644);
    }
    bool active() const { return !exhausted_ || exhausted_->active(); }

private:
    std::string name_;
    bool unreadable_ = false;
    std::optional<DescriptorsExhausted> exhausted_;
    std::optional<PermissionsEnforced> enforced_;
};

class UnreadableFile : public testing::TestWithParam<Cause> {
protected:
    bool Folder() const { return GetParam() == Cause::kFolderAtTheName; }
    // Writes the file, or makes the folder.
    void Make(const std::string& name, const std::string& bytes) {
        if (Folder()) {
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        } else {
            WriteWholeFile(name, bytes);
        }
    }
    void ExpectKept(const std::string& name, const std::string& bytes) {
        if (Folder()) {
            EXPECT_TRUE(std::filesystem::is_directory(name));
        } else {
            EXPECT_EQ(ReadWholeFile(name), bytes);
        }
    }

    ScratchFolder folder_;
    RuntimeErrorProbe probe_;
};

TEST_P(UnreadableFile, AnIniStoreIsNeverSavedOverIt) {
    Make("options.ini", kIni);
    IniStore store;
    std::string said;
    {
        StdoutCapture capture;
        Unreadable cause(GetParam(), "options.ini");
        if (!cause.active()) GTEST_SKIP() << "cannot make it unreadable here";
        store.Load("options.ini");
        said = capture.Take();
    }
    EXPECT_NE(said.find("can't read file: options.ini\n"), std::string::npos) << said;
    EXPECT_STREQ(store.Lookup("Game", "level").CStr(), "NO_DATA");
    EXPECT_TRUE(store.Put("Game", "level", "9"));
    StdoutCapture capture;
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(capture.Take(), "can't write to file: options.ini\n");
    store.SetDirty(false);
    ExpectKept("options.ini", kIni);
}

// A line file that could not be read is not selected: its stores are refused (error 3), and
// once it can be read, a store joins its lines.
TEST_P(UnreadableFile, ALineFileIsNeverWrittenBackOverIt) {
    Make("lines.txt", kLines);
    BasicString line;
    {
        StdoutCapture capture;
        Unreadable cause(GetParam(), "lines.txt");
        if (!cause.active()) GTEST_SKIP() << "cannot make it unreadable here";
        ReadLineFileText("lines.txt", 1, line);
        EXPECT_STREQ(line.CStr(), "NO_FILE");
        gErrorNumber = 0;
        WriteLineFileText("lines.txt", 5, "stored while unreadable");
        EXPECT_EQ(gErrorNumber, 3);
        FlushLineCache();
        EXPECT_NE(capture.Take().find("can't read file: lines.txt\n"), std::string::npos);
    }
    ExpectKept("lines.txt", kLines);
    if (Folder()) return;
    StdoutCapture capture;
    WriteLineFileText("lines.txt", 5, "six");
    FlushLineCache();
    EXPECT_EQ(ReadWholeFile("lines.txt"), std::string(kLines) + "\r\nsix\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryCause, UnreadableFile,
                         testing::Values(Cause::kNoDescriptorFree, Cause::kNoPermission, Cause::kFolderAtTheName),
                         [](const testing::TestParamInfo<Cause>& row) { return CauseName(row.param); });

}  // namespace
