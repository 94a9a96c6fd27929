// The debug-report setting and the end-of-program report; leans on the runtime-error record.
#include "runtime/lib/debug_report.h"

#include <cstdio>

#include "platform/host/integer_convert.h"
#include "runtime/lib/runtime_error.h"

int32_t gDebugReport = 0;

void PrintDebugReport() {
    std::puts("-End On Line");
    std::printf("%d\n", ToInt32(gErrorNumber));
    std::printf("%d\n", ToInt32(gErrorLine - 1));
    std::printf("%d\n", ToInt32(gCurrentLine));
    std::printf("%d\n", ToInt32(gCurrentLineExtra));
}
