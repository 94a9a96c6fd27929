// Names for the rows of parameterised tests, so that test lists and failures say what a row
// holds rather than its bytes.
#pragma once

#include <string>

// "even source, even destination" -> "EvenSourceEvenDestination": a row's description as a test
// name, in which gtest allows only letters, digits and underscores.
inline std::string TestNameOf(const std::string& text) {
    std::string name;
    bool wordStart = true;
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9')) {
            wordStart = true;
            continue;
        }
        name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return name.empty() ? "Unnamed" : name;
}
