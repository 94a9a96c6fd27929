// Wildcard matching with a single restart point: the last '*' seen absorbs one more character
// of the text each time the rest of the pattern fails.
#include "runtime/file/wildcard.h"

#include <cctype>

namespace {

bool SameLetterIgnoringCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

int WildcardMatch(const char* pattern, const char* text) {
    const char* restartPattern = nullptr;
    const char* restartText = nullptr;
    while (*text) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return 1;
            restartPattern = pattern;
            restartText = text;
            continue;
        }
        const bool same = *pattern == '?' ? *text != '.' : (*pattern && SameLetterIgnoringCase(*pattern, *text));
        if (same) {
            ++pattern;
            ++text;
            continue;
        }
        if (!restartPattern) return 0;
        pattern = restartPattern;
        text = ++restartText;
    }
    while (*pattern == '*') ++pattern;
    return *pattern ? 0 : 1;
}
