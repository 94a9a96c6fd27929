// The core's exit clean-ups and their order, the flush the engine's shutdown calls, the
// command-line string and the lookup of library functions by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "runtime/file/ini_store.h"
#include "runtime/file/line_cache.h"
#include "runtime/file/text_file_scratch.h"
#include "runtime/lib/command_line.h"
#include "runtime/lib/core_startup.h"
#include "runtime/lib/debug_report.h"
#include "runtime/lib/named_functions.h"

namespace {

// Death tests re-run the test program for the child, so the child's exit runs only the
// clean-ups of its own set-up and never those of this process's other tests.
class FreshChildProcess {
public:
    // Saves the current death-test style and switches to "threadsafe", which re-runs the test
    // program for the child; the destructor puts the saved style back, so the switch lasts only as
    // long as the object.
    FreshChildProcess() : saved_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~FreshChildProcess() { GTEST_FLAG_SET(death_test_style, saved_); }

private:
    std::string saved_;
};

// A directory that the parent makes and the re-run child finds through the environment.
class SharedDirectory {
public:
    SharedDirectory() {
        // In the re-run child the variable was inherited from the parent, so the child takes the
        // parent's path and stays a non-owner, leaving removal to the parent.
        if (const char* inherited = std::getenv(kVariable)) {
            path_ = inherited;
            return;
        }
        // mkdtemp fills in the X's in place; if it fails, path_ stays empty and that empty value
        // is still exported.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-exit-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        // The variable must be set before EXPECT_EXIT re-runs the program, or the child would make
        // a folder of its own.
        setenv(kVariable, path_.c_str(), 1);
        owner_ = true;
    }
    ~SharedDirectory() {
        // A child must not remove the folder or the variable, because the parent reads the child's
        // files after the child exits.
        if (!owner_) return;
        unsetenv(kVariable);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path(const char* name) const { return path_ + "/" + name; }

private:
    static constexpr const char* kVariable = "QUORBEL_CORE_EXIT_TEST_DIR";
    std::string path_;
    bool owner_ = false;
};

TEST(CoreExit, ChangedFilesAreWrittenAtExitTheIniStoreFirst) {
    SharedDirectory scratch;
    const std::string shared = scratch.Path("shared.txt");
    const std::string iniOnly = scratch.Path("alone.ini");
    FreshChildProcess child;
    // Both write the same file: what it holds at the end tells which was written last.
    EXPECT_EXIT(
        {
            gIni->Open(shared.c_str());
            gIni->Put("S", "k", "v");
            WriteLineFileText(shared.c_str(), 0, "from the line cache");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // The file holds only the line cache's text, which shows that the INI store was written first
    // and the line cache after it.
    EXPECT_EQ(TextFileScratch::ReadPath(shared), "from the line cache\r\n");

    EXPECT_EXIT(
        {
            gIni->Open(iniOnly.c_str());
            gIni->Put("S", "k", "v");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // With the line cache untouched, exit still writes the changed INI store, with CR LF line
    // ends.
    EXPECT_EQ(TextFileScratch::ReadPath(iniOnly), "[S]\r\nk=v\r\n");
}

TEST(CoreExit, FlushWritesBothChangedFilesWithoutExiting) {
    TextFileScratch scratch;
    const std::string ini = scratch.Path("flush.ini");
    const std::string lines = scratch.Path("flush.txt");
    gIni->Open(ini.c_str());
    gIni->Put("S", "k", "v");
    WriteLineFileText(lines.c_str(), 1, "second");
    // FlushCoreFiles writes both files while the process goes on; afterwards the line cache holds
    // no file name.
    FlushCoreFiles();
    EXPECT_EQ(TextFileScratch::ReadPath(ini), "[S]\r\nk=v\r\n");
    EXPECT_EQ(TextFileScratch::ReadPath(lines), "\r\nsecond\r\n");
    EXPECT_EQ(gLineCache->fileName, "");
    // The INI store is global; releasing it keeps its open file out of later tests.
    ReleaseIniStore();
}

TEST(CommandLine, ArgumentsEachFollowedByABlank) {
    const char* argv[] = {"/mnt/sd/boxhop.gpe", "-level", "3"};
    AppendCommandLine(3, argv);
    // Every argument, the last included, is followed by one blank; after a release a new append
    // starts from empty text, not after the old one.
    EXPECT_STREQ(GetCommandLineText().CStr(), "/mnt/sd/boxhop.gpe -level 3 ");
    ReleaseCommandLine();
    EXPECT_STREQ(GetCommandLineText().CStr(), "");
    EXPECT_FALSE(gCommandLine->OwnsBuffer());
    AppendCommandLine(1, argv);
    EXPECT_STREQ(GetCommandLineText().CStr(), "/mnt/sd/boxhop.gpe ");
    ReleaseCommandLine();
}

class NamedFunctions : public testing::Test {
protected:
    // gDebugReport is global, so it is saved and put back; TearDown also empties the library table
    // so libraries added by one test do not reach the next.
    void SetUp() override { savedReport_ = gDebugReport; }
    void TearDown() override {
        gDebugReport = savedReport_;
        ReleaseNamedFunctions();
    }

    // The lookup's result and what it printed.
    static std::pair<NamedFunction, std::string> Lookup(BasicString& library, const char* function) {
        // Seeded with a non-null address so that a null result proves the lookup wrote it.
        NamedFunction result = reinterpret_cast<NamedFunction>(&std::abort);
        testing::internal::CaptureStdout();
        LookupNamedFunction(library, function, result);
        // The failure message has no line feed, so stdout is flushed before the capture ends, or
        // the text could stay in the buffer and be lost.
        std::fflush(stdout);
        return {result, testing::internal::GetCapturedStdout()};
    }

private:
    int32_t savedReport_ = 0;
};

TEST_F(NamedFunctions, AnEmptyTableFindsNothing) {
    // With the report on the failure is printed; with it off nothing is; either way the library
    // name is lower-cased in place.
    const std::pair<int32_t, const char*> cases[] = {{1, "Failed to load: mylib"}, {0, ""}};
    for (const auto& [report, printed] : cases) {
        gDebugReport = report;
        BasicString library("MyLib");
        const auto [result, output] = Lookup(library, "Run");
        EXPECT_EQ(result, nullptr);
        EXPECT_STREQ(library.CStr(), "mylib");
        EXPECT_EQ(output, printed);
    }
}

TEST_F(NamedFunctions, LoadedLibrariesAreSearchedByExactLowerCaseName) {
    gDebugReport = 1;
    // dlopen with a null name returns a handle to the running program, so strlen can be found
    // through it; "none" is added with a null handle.
    AddNamedLibrary("Self", dlopen(nullptr, RTLD_NOW));
    AddNamedLibrary("none", nullptr);

    BasicString self("SELF");
    auto [found, quiet] = Lookup(self, "strlen");
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(quiet, "");

    BasicString again("self");
    auto [missing, alsoQuiet] = Lookup(again, "no_such_function_here");
    EXPECT_EQ(missing, nullptr);  // dlsym's null is passed on without a message
    EXPECT_EQ(alsoQuiet, "");

    // "selfish" starts with "self" but is not found: names are compared whole.
    BasicString longer("selfish");
    EXPECT_EQ(Lookup(longer, "strlen").second, "Failed to load: selfish");
    // A library added with a null handle counts as not loaded: the message is printed and the
    // result is null.
    BasicString withoutHandle("NONE");
    auto [nothing, printed] = Lookup(withoutHandle, "strlen");
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(printed, "Failed to load: none");
}

TEST_F(NamedFunctions, ReleaseEmptiesTheTable) {
    AddNamedLibrary("self", dlopen(nullptr, RTLD_NOW));
    ReleaseNamedFunctions();
    // After the release no handles or names remain, and a library added before it is no longer
    // found.
    EXPECT_EQ(gNamedFunctions->handles.Count(), 0);
    EXPECT_EQ(gNamedFunctions->names.Data(), nullptr);
    BasicString self("self");
    EXPECT_EQ(Lookup(self, "strlen").first, nullptr);
}

}  // namespace
