// The language's small file-system commands: directory test and change, deletion, existence
// and size of a file, copy, the current directory and the directory listing. Reading goes
// through the case-insensitive names; the copy writes through ReplacingFile (replacing_file.h).
#pragma once

class BasicString;
class StringArray;

// 1 when the path names an existing directory, else 0.
int DirectoryExists(const char* path);
// 1.0 when the working directory was changed, else 0.0; prints "chdir(...) = n".
double ChangeDirectory(const BasicString& path);
// 0 when the file (or an empty directory) was removed, -1 otherwise. The name is used as passed.
int DeleteFile(const BasicString& name);
// 1.0 when the file can be opened for reading, else 0.0.
double FileExists(const BasicString& name);
// The file's size in bytes (at most 4294967295), 0 when it cannot be opened.
double FileSize(const BasicString& name);
// Copies in blocks of 4096 bytes into a new file that replaces the destination only when the
// copy is complete; a failed copy keeps the old destination and prints "can't write to file".
void CopyFile(const BasicString& source, const BasicString& destination);
// The working directory with '/' separators and a final '/'.
BasicString GetCurrentDirectory();
// Fills `result` with the working directory's subdirectories (all of them, '.' and '..'
// included) and then the files matching the pattern, each in the order read. Returns
// files + 65536 * directories.
double ListDirectory(const BasicString& pattern, StringArray& result);
