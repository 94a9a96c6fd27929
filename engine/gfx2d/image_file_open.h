// How the image readers open their files: names are resolved case-insensitively by the
// runtime core's file-name helpers, the BMP reader through OpenForReading, the PNG reader
// through fopen_case. Both open only a regular file, without ever waiting, and return an open
// "rb" stream or null.
#pragma once

#include <cstdio>

FILE* OpenBmpForReading(const char* name);
FILE* OpenPngForReading(const char* name);
