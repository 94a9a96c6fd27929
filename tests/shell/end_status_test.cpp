// The exit status tells how the program ended, not what it met on the way: an error the program
// went on after (a line file not there yet, a line number past 255) leaves a clean end clean,
// however the end comes (the quit combination at a frame or in a blocking wait, the program's
// own end), while an error that ends the program still fails it. Each row runs a started engine
// on the headless virtual GP2X in a child process of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "shell/input_commands.h"
#include "shell/engine_lifecycle.h"
#include "runtime/file/line_cache.h"
#include "runtime/lib/runtime_error.h"
#include "runtime/string/basic_string.h"
#include "support/scripted_engine_child.h"
#include "support/temp_script_file.h"

namespace {

constexpr int kNotEnded = 5;  // the end did not come

void NothingMet() {}

// Records error 3 and goes on: the file is not there (yet).
void ReadsAMissingLineFile() {
    BasicString text;
    ReadLineFileText(BasicString("quorbel-end-status-no-such-file.txt"), 0, text);
}

// Records error 7 and goes on.
void ReadsLine300() {
    BasicString text;
    ReadLineFileText(BasicString("quorbel-end-status-no-such-file.txt"), 300, text);
}

[[noreturn]] void QuitAtAFrame() {
    for (int frame = 0; frame < 100; ++frame) FinishFrame();
    _exit(kNotEnded);
}

[[noreturn]] void QuitInABlockingWait() {
    WaitForKey();
    _exit(kNotEnded);
}

[[noreturn]] void ProgramsOwnEnd() { EndProgram(0); }

[[noreturn]] void ErrorEndsIt() { RaiseRuntimeError(9); }

struct EndCase {
    const char* name;
    void (*meet)();             // what the program meets before the end
    const char* script;         // the device's input
    void (*end)();              // how the end comes; never returns
    int status;
    const char* standardError;  // a regular expression for all of it
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndStatus : public testing::TestWithParam<EndCase> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        script_ = std::make_unique<TempScriptFile>(GetParam().script, "quorbel-end-status");
        ASSERT_FALSE(script_->path().empty());
    }

    [[noreturn]] void RunInChild() {
        StartScriptedEngine(script_->path(), 10, "EndStatus");
        script_.reset();
        GetParam().meet();
        GetParam().end();
        _exit(kNotEnded);
    }

    std::unique_ptr<TempScriptFile> script_;
};

TEST_P(EndStatus, TellsHowTheProgramEnded) {
    EXPECT_EXIT(RunInChild(), testing::ExitedWithCode(GetParam().status), GetParam().standardError);
}

constexpr const char* kNothingSaid = "^$";

INSTANTIATE_TEST_SUITE_P(
    Ends, EndStatus,
    testing::Values(
        EndCase{"MissingLineFileThenQuitAtAFrame", ReadsAMissingLineFile, "quit\n", QuitAtAFrame, 0, kNothingSaid},
        EndCase{"MissingLineFileThenQuitInAWait", ReadsAMissingLineFile, "waitblock\nquit\n", QuitInABlockingWait, 0,
                kNothingSaid},
        EndCase{"MissingLineFileThenTheProgramsEnd", ReadsAMissingLineFile, "", ProgramsOwnEnd, 0, kNothingSaid},
        EndCase{"Line300ThenQuitAtAFrame", ReadsLine300, "quit\n", QuitAtAFrame, 0, kNothingSaid},
        EndCase{"Line300ThenQuitInAWait", ReadsLine300, "waitblock\nquit\n", QuitInABlockingWait, 0, kNothingSaid},
        EndCase{"Line300ThenTheProgramsEnd", ReadsLine300, "", ProgramsOwnEnd, 0, kNothingSaid},
        EndCase{"AnErrorThatEndsIt", NothingMet, "", ErrorEndsIt, 1, "^runtime error 9 at line 0\n$"},
        EndCase{"AnErrorThatEndsItAfterARecordedOne", ReadsLine300, "", ErrorEndsIt, 1,
                "^runtime error 9 at line 0\n$"}),
    [](const testing::TestParamInfo<EndCase>& row) { return std::string(row.param.name); });

}  // namespace
