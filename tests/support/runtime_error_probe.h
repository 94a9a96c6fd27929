// Test seam for runtime errors: while a RuntimeErrorProbe lives, EndProgram throws
// ProgramEnded instead of ending the process, so a test can check the stored number and line.
#pragma once

#include "runtime/lib/runtime_error.h"

struct ProgramEnded {
    double errorNumber;
    double errorLine;
};

class RuntimeErrorProbe {
public:
    RuntimeErrorProbe() : previous_(SetEndProgramHandler(&Throw)) {
        gErrorNumber = gErrorLine = gCurrentLine = gCurrentLineExtra = 0;
    }
    ~RuntimeErrorProbe() { SetEndProgramHandler(previous_); }
    RuntimeErrorProbe(const RuntimeErrorProbe&) = delete;
    RuntimeErrorProbe& operator=(const RuntimeErrorProbe&) = delete;

private:
    static void Throw(double) { throw ProgramEnded{gErrorNumber, gErrorLine}; }
    EndProgramHandler previous_;
};

// EXPECT_RUNTIME_ERROR(statement, number): the statement raises that runtime error.
#define EXPECT_RUNTIME_ERROR(statement, number)                         \
    do {                                                                \
        RuntimeErrorProbe probe_;                                       \
        try {                                                           \
            statement;                                                  \
            ADD_FAILURE() << "no runtime error from " #statement;       \
        } catch (const ProgramEnded& ended_) {                          \
            EXPECT_EQ(ended_.errorNumber, (number)) << #statement;      \
        }                                                               \
    } while (0)
