// The network tests' device log: its lines (counts of dropped texts) go to standard error as
// they come. The device's own log, with its bounded writes, is the platform tests' matter; its
// timed lock is one the thread checker cannot follow from the network thread.
#include <cstdio>

#include "runtime/lib/device_links.h"

namespace {

void PrintLogLine(const char* line) { std::fprintf(stderr, "vgp2x: %s\n", line); }

struct TestLogLines {
    TestLogLines() { gDeviceLinks.logLine = PrintLogLine; }
};

const TestLogLines gTestLogLines;

}  // namespace
