// The debug-message command and the end-of-program debug report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "runtime/lib/debug_message.h"
#include "runtime/lib/debug_report.h"
#include "runtime/lib/runtime_error.h"
#include "support/runtime_error_probe.h"

namespace {

class DebugOutput : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override { saved_ = gDebugReport; gDebugReport = GetParam(); }
    void TearDown() override { gDebugReport = saved_; }
    int32_t saved_ = 0;
};

TEST_P(DebugOutput, MessageIsPrintedVerbatimWithOneLineFeed) {
    testing::internal::CaptureStdout();
    DebugMessage("100%d %s\\n");
    DebugMessage("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%d %s\\n\n\n");
}

INSTANTIATE_TEST_SUITE_P(ReportOffAndOn, DebugOutput, testing::Values(0, 1, -1));

}  // namespace

TEST(DebugReport, ListsErrorLineAndPositions) {
    RuntimeErrorProbe probe;  // clears the record
    SetRuntimeError(9);
    testing::internal::CaptureStdout();
    PrintDebugReport();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-End On Line\n9\n-1\n0\n0\n");

    SetLinePosition(3.9, 12.5);
    SetRuntimeError(7);
    testing::internal::CaptureStdout();
    PrintDebugReport();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-End On Line\n7\n11\n12\n3\n");
}

TEST(DebugReport, DefaultEndPrintsItWhenSet) {
    SetLinePosition(0, 0);
    const int32_t saved = gDebugReport;
    gDebugReport = 1;
    // The child sends its standard output to standard error, where the death test looks.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            SetRuntimeError(20);
            EndProgram(0);
        },
        // Recorded, but the program went on and ended normally: reported, and no failure.
        testing::ExitedWithCode(0), "-End On Line\n20\n-1\n0\n0\n$");
    gDebugReport = saved;
}

TEST(RuntimeError, NormalEndStoresZero) {
    RuntimeErrorProbe probe;
    gErrorNumber = 5;
    SetLinePosition(0, 8);
    try {
        EndProgramNormally();
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.errorNumber, 0);
        EXPECT_EQ(ended.errorLine, 8);
    }
}
