// The language's debug-message command.
#pragma once

// Writes the text and one line feed to standard output, verbatim (no format characters).
void DebugMessage(const char* text);
