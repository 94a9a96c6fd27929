// What else a name may hold: a FIFO, a folder, a device or a socket. Every file operation of
// the runtime refuses it as a file, finishes at once (a FIFO never makes it wait: each row runs
// in a child process that an alarm ends after a few seconds), and leaves the thing at the name
// as it was: nothing at a name is removed or replaced but a file or a link.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "runtime/file/file_channels.h"
#include "runtime/file/file_names.h"
#include "runtime/file/file_system.h"
#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/file/replacing_file.h"
#include "runtime/file/scratch_folder.h"
#include "runtime/string/basic_string.h"

namespace {

constexpr const char* kName = "thing";
constexpr unsigned kSecondsAllowed = 5;

bool MakeFifo() { return mkfifo(kName, 0666) == 0; }
bool MakeFolder() { return mkdir(kName, 0777) == 0; }
bool MakeDevice() { return mknod(kName, S_IFCHR | 0666, makedev(1, 3)) == 0; }  // /dev/null's numbers
bool MakeSocket() {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, kName);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

struct Kind {
    const char* name;
    bool (*make)();
    mode_t type;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

const Kind kKinds[] = {
    {"Fifo", MakeFifo, S_IFIFO},
    {"Folder", MakeFolder, S_IFDIR},
    {"Device", MakeDevice, S_IFCHR},
    {"Socket", MakeSocket, S_IFSOCK},
};

// Each operation answers true when it refused the name as a file.
bool SaveRefused() {
    ReplacingFile out;
    if (!out.Open(kName)) return true;
    std::fputs("new", out.file());
    return !out.Commit();
}
bool IniLoadAndSaveRefused() {
    IniStore store;
    store.Load(kName);
    store.Put("S", "k", "v");
    const bool refused = !store.Save();
    store.SetDirty(false);
    return refused && store.Lookup("S", "x") == BasicString("NO_DATA");
}
bool LineReadAndStoreRefused() {
    BasicString text;
    ReadLineFileText(kName, 0, text);
    WriteLineFileText(kName, 0, "new");
    FlushLineCache();
    return text == BasicString("NO_FILE");
}
bool ChannelReadRefused() { return OpenChannel(0, kName, 1) == 0.0; }
bool ChannelWriteRefused() { return OpenChannel(0, kName, 0) == 0.0; }
bool LookUpRefused() {
    std::string resolved;
    return GetNoCaseName4Input(kName, resolved) == 0 || resolved == kName;  // a folder resolves, as itself
}
bool ExistsAndSizeRefused() { return FileExists(kName) == 0.0 && FileSize(kName) == 0.0; }
bool CaseOpenRefused() { return fopen_case(kName, "rb") == nullptr; }
bool CopyRefused() {
    WriteWholeFile("source", "bytes");
    CopyFile("source", kName);
    CopyFile(kName, "copy");
    return !PathExists("copy");
}

struct Operation {
    const char* name;
    bool (*refused)();
};

void PrintTo(const Operation& operation, std::ostream* os) { *os << operation.name; }

const Operation kOperations[] = {
    {"Save", SaveRefused},
    {"IniLoadAndSave", IniLoadAndSaveRefused},
    {"LineReadAndStore", LineReadAndStoreRefused},
    {"ChannelRead", ChannelReadRefused},
    {"ChannelWrite", ChannelWriteRefused},
    {"LookUp", LookUpRefused},
    {"ExistsAndSize", ExistsAndSizeRefused},
    {"CaseOpen", CaseOpenRefused},
    {"Copy", CopyRefused},
};

class SpecialFile : public testing::TestWithParam<std::tuple<Kind, Operation>> {};

TEST_P(SpecialFile, IsRefusedAtOnceAndKept) {
    const Kind& kind = std::get<0>(GetParam());
    const Operation& operation = std::get<1>(GetParam());
    ScratchFolder folder;
    if (!kind.make()) GTEST_SKIP() << "cannot make a " << kind.name << " here";
    std::fflush(stdout);
    EXPECT_EXIT(
        {
            alarm(kSecondsAllowed);
            std::freopen("/dev/null", "w", stdout);
            std::_Exit(operation.refused() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    struct stat after;
    ASSERT_EQ(lstat(kName, &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, kind.type);
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndOperation, SpecialFile, testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kOperations)),
                         [](const testing::TestParamInfo<std::tuple<Kind, Operation>>& row) {
                             return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
                         });

// A link counts as what it leads to, also where the name is found only ignoring case: a link to
// a FIFO or device, or a dangling one, does not resolve; one to a file or folder does, and only
// the file opens for reading.
struct LinkTarget {
    const char* name;
    const char* target;  // what the link at the name leads to; "" for what make leaves at "target"
    bool (*make)();      // makes the target at the name, before it moves to "target"
    bool resolves;
    bool opens;
};

void PrintTo(const LinkTarget& row, std::ostream* os) { *os << row.name; }

bool MakeFile() {
    WriteWholeFile(kName, "bytes");
    return PathExists(kName);
}

const LinkTarget kLinkTargets[] = {
    {"Fifo", "", MakeFifo, false, false},
    {"ZeroDevice", "/dev/zero", nullptr, false, false},
    {"Dangling", "nowhere", nullptr, false, false},
    {"Folder", "", MakeFolder, true, false},
    {"File", "", MakeFile, true, true},
};

class LinkAtTheName : public testing::TestWithParam<LinkTarget> {};

TEST_P(LinkAtTheName, CountsAsWhatItLeadsTo) {
    const LinkTarget& row = GetParam();
    ScratchFolder folder;
    std::string target = row.target;
    if (row.make) {
        if (!row.make()) GTEST_SKIP() << "cannot make the link's target here";
        target = "target";
        ASSERT_EQ(std::rename(kName, target.c_str()), 0);
    }
    ASSERT_EQ(symlink(target.c_str(), kName), 0);
    std::fflush(stdout);
    EXPECT_EXIT(
        {
            alarm(kSecondsAllowed);
            std::freopen("/dev/null", "w", stdout);
            bool right = true;
            for (const char* asked : {"thing", "THING"}) {
                std::string resolved;
                right = right && GetNoCaseName4Input(asked, resolved) == (row.resolves ? 1 : 0);
                int error = 0;
                FILE* file = OpenForReading(asked, error);
                right = right && (file != nullptr) == row.opens;
                if (file) std::fclose(file);
            }
            std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkAtTheName, testing::ValuesIn(kLinkTargets),
                         [](const testing::TestParamInfo<LinkTarget>& row) { return std::string(row.param.name); });

}  // namespace
