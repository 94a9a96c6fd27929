// Test seam for runtime errors: while a RuntimeErrorProbe lives, EndProgram throws
// ProgramEnded instead of ending the process, so a test can check the stored number and line.
#pragma once

#include <gtest/gtest.h>

#include "runtime/lib/runtime_error.h"

struct ProgramEnded {
    double errorNumber;
    double errorLine;
};

class RuntimeErrorProbe {
public:
    RuntimeErrorProbe() : previous_(SetEndProgramHandler(&Throw)) {
        gErrorNumber = gErrorLine = gCurrentLine = gCurrentLineExtra = 0;
        gEndingErrorNumber = gEndingErrorLine = 0;
    }
    // The program did not end: a later end in this process starts from a normal one.
    ~RuntimeErrorProbe() {
        SetEndProgramHandler(previous_);
        gEndingErrorNumber = gEndingErrorLine = 0;
    }
    RuntimeErrorProbe(const RuntimeErrorProbe&) = delete;
    RuntimeErrorProbe& operator=(const RuntimeErrorProbe&) = delete;

private:
    static void Throw(double) { throw ProgramEnded{gErrorNumber, gErrorLine}; }
    EndProgramHandler previous_;
};

// Runs run under a probe: success when it ends the program with runtime error number.
template <typename Run>
testing::AssertionResult RaisesRuntimeError(const char* runText, const char* numberText,
                                            Run run, double number) {
    RuntimeErrorProbe probe;
    try {
        run();
    } catch (const ProgramEnded& ended) {
        if (ended.errorNumber == number) return testing::AssertionSuccess();
        return testing::AssertionFailure() << runText << " raised runtime error "
                                           << ended.errorNumber << ", expected " << numberText;
    }
    return testing::AssertionFailure() << "no runtime error from " << runText;
}

// EXPECT_RUNTIME_ERROR(statement, number): the statement raises that runtime error. A message
// may be streamed after it, as after any EXPECT_.
#define EXPECT_RUNTIME_ERROR(statement, number) \
    EXPECT_PRED_FORMAT2(RaisesRuntimeError, [&] { statement; }, number)
