// The project's debug-report setting and the report printed at the end of the program.
// The program's entry stores the setting before the engine starts (0: off).
#pragma once

#include <cstdint>

extern int32_t gDebugReport;

// "-End On Line", then the error number, the error line - 1, the current line and the extra
// line value, one integer a line. The end of program prints it when gDebugReport is not 0.
void PrintDebugReport();
