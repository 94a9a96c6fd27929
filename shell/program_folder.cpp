// The program folder search (see program_folder.h). Buffers are sized for the longest path the
// system allows; a link that does not fit counts as failed instead of being cut.
#include "shell/program_folder.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

std::string CutAtLastSeparator(const std::string& path) {
    for (size_t i = path.size(); i >= 1; --i) {
        if (i < path.size() && (path[i] == '/' || path[i] == '\\')) return path.substr(0, i);
    }
    return path;
}

std::string FindProgramFolder() {
    std::puts("get pid");
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", getpid());
    std::puts("read link");
    char target[PATH_MAX + 1];
    const ssize_t got = readlink(link, target, PATH_MAX);
    std::string path;
    if (got >= 0 && got < PATH_MAX) {
        target[got] = '\0';
        std::printf("exepath via /proc/ = %s\n", target);
        path = target;
    } else {
        std::puts("exepath via /proc/ failed");
        const char* underscore = std::getenv("_");
        char* resolved = underscore ? realpath(underscore, nullptr) : nullptr;
        if (resolved && resolved[0] != '\0') {
            std::printf("getenv(\"_\") returns: %s\n", resolved);
            path = resolved;
        } else {
            std::puts("exepath totally failed");
            path = "./";
        }
        std::free(resolved);
    }
    return CutAtLastSeparator(path);
}

void ChangeToFolder(const std::string& folder) {
    std::printf("chdir(\"%s\") = %d\n", folder.c_str(), chdir(folder.c_str()) == 0 ? 1 : 0);
}
