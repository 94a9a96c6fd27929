// Wildcard patterns of the directory listing.
#include <gtest/gtest.h>

#include "runtime/file/wildcard.h"

namespace {

// One table row: a pattern, the text it is tried against, and the expected result as an int, 1 for
// a match and 0 for none.
struct WildcardCase {
    const char* pattern;
    const char* text;
    int matches;
};

TEST(WildcardMatch, StarsQuestionMarksAndLetterCase) {
    // The rows pin that '*' may match nothing (even when repeated), '?' needs exactly one
    // character, ASCII letters match in either case, and a byte above 127 matches only itself,
    // with no case folding.
    const WildcardCase cases[] = {
        {"*.TXT", "readme.txt", 1}, {"*.txt", "readme.txt.bak", 0}, {"a?c", "abc", 1},
        {"a?c", "a.c", 0},          {"*", "", 1},                   {"", "", 1},
        {"", "a", 0},               {"a*b", "aXbYb", 1},            {"a*b", "aXbYc", 0},
        {"**", "anything", 1},      {"a**", "a", 1},                {"?", "", 0},
        {"*?", "", 0},              {"*?", ".", 0},                 {"*.*", "noext", 0},
        {"*b*", "abc", 1},          {"ABC", "abc", 1},              {"abc", "abcd", 0},
        {"*.bmp", ".bmp", 1},       {"*a*a*", "banana", 1},         {"*x*", "banana", 0},
        {"\xC4*", "\xC4rger", 1},   {"\xE4*", "\xC4rger", 0},
    };
    for (const WildcardCase& c : cases) {
        // The message names the failing row, since the loop alone would not tell which one failed.
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.matches) << "'" << c.pattern << "' '" << c.text << "'";
    }
}

}  // namespace
