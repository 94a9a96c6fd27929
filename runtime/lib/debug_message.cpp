// The debug-message command; leans on the debug-report setting and BasicString.
#include "runtime/lib/debug_message.h"

#include <cstdio>

#include "runtime/lib/debug_report.h"
#include "runtime/string/basic_string.h"

void DebugMessage(const char* text) {
    if (text == nullptr) text = "";
    if (gDebugReport != 0) {
        const BasicString line = BasicString(text) + "\n";
        std::printf("%s", line.CStr());
    } else {
        std::puts(text);
    }
}
