// File-name patterns of the directory listing: '*' for any run of characters, '?' for one
// character other than '.', everything else compared ignoring ASCII letter case.
#pragma once

// 1 when the text matches the pattern, else 0.
int WildcardMatch(const char* pattern, const char* text);
