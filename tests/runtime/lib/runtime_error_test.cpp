/*
 * Checks that raising a runtime error records the line position and, with RuntimeErrorProbe in
 * place, ends the program by throwing ProgramEnded with the number and line. Without a probe, the
 * same call ends the process itself. The EXPECT_RUNTIME_ERROR seam must report both a missing
 * error and a wrong one. The double-to-integer helpers must truncate, saturate and wrap as the
 * tables list.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/host/integer_convert.h"
#include "runtime/lib/runtime_error.h"
#include "support/runtime_error_probe.h"

TEST(RuntimeError, StoresNumberAndLineThenEnds) {
    RuntimeErrorProbe probe;
    // The second value comes back as the error's line, and the first stays in gCurrentLineExtra,
    // as the checks below show.
    SetLinePosition(2, 41);
    try {
        RaiseRuntimeError(9);
        FAIL() << "EndProgram returned";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.errorNumber, 9);
        EXPECT_EQ(ended.errorLine, 41);
    }
    EXPECT_EQ(gCurrentLineExtra, 2);
}

TEST(RuntimeError, SeamReportsMissingAndWrongErrors) {
    EXPECT_RUNTIME_ERROR(RaiseRuntimeError(7), 7) << "streams a message";
    // EXPECT_NONFATAL_FAILURE captures the failure that the seam reports. A wrong number then must
    // produce a message naming the number actually raised, and does not fail this test.
    EXPECT_NONFATAL_FAILURE(EXPECT_RUNTIME_ERROR(RaiseRuntimeError(7), 9), "raised runtime error 7");
    EXPECT_NONFATAL_FAILURE(EXPECT_RUNTIME_ERROR((void)0, 9), "no runtime error from");
}

TEST(RuntimeError, DefaultEndReportsErrorAndFailsTheProcess) {
    SetLinePosition(0, 0);
    // With no probe, error 20 exits with code 1 and writes its line to stderr, while error 0 exits
    // with code 0.
    EXPECT_EXIT(RaiseRuntimeError(20), testing::ExitedWithCode(1), "runtime error 20 at line 0");
    EXPECT_EXIT(RaiseRuntimeError(0), testing::ExitedWithCode(0), "");
}

TEST(IntegerConvert, TruncatesAndSaturates) {
    struct Case { double in; int32_t s; uint32_t u; };
    const Case cases[] = {
        {0.0, 0, 0}, {1.9, 1, 1}, {-1.9, -1, 0}, {2147483647.5, INT32_MAX, 2147483647u},
        {3e9, INT32_MAX, 3000000000u}, {-3e9, INT32_MIN, 0}, {5e9, INT32_MAX, UINT32_MAX},
        {NAN, 0, 0}, {INFINITY, INT32_MAX, UINT32_MAX}, {-INFINITY, INT32_MIN, 0},
    };
    // NaN gives 0 for both conversions, and values past the range clamp to the nearest bound.
    // ToUInt32 clamps negatives to 0 rather than wrapping them, so -1.9 gives -1 signed but 0
    // unsigned.
    for (const Case& c : cases) {
        EXPECT_EQ(ToInt32(c.in), c.s) << c.in;
        EXPECT_EQ(ToUInt32(c.in), c.u) << c.in;
    }
}

TEST(IntegerConvert, WrapsLikeTheDevice) {
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    // 0x10000 squared is 2^32, whose low 32 bits are all zero.
    EXPECT_EQ(WrapMul(0x10000, 0x10000), 0);
    EXPECT_EQ(WrapNeg(INT32_MIN), INT32_MIN);
    EXPECT_EQ(WrapShl(1, 31), INT32_MIN);
}
