// User and system time of this process so far, for bounds on calls that must not hang: processor
// time does not grow while a busy machine keeps the test waiting.
#pragma once

#include <sys/resource.h>

inline double ProcessorSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
