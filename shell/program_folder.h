// Finding the folder of the running executable: from the /proc link, else the "_" environment
// variable through realpath, else "./"; the text up to its last separator. Start-up and the end
// of program both change into it. Prints its trace lines on standard output.
#pragma once

#include <string>

std::string FindProgramFolder();

// The folder part of an executable path: cut at the last '/' or '\\' after index 0 (the
// separator goes too); a path without one stays whole.
std::string CutAtLastSeparator(const std::string& path);

// chdir into the folder and print "chdir(\"%s\") = %d\n" with 1 on success, else 0.
void ChangeToFolder(const std::string& folder);
