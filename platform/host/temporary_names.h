// The names of a replacing save's temporary files, ".quorbel-save-<hash>-<pid>-<token>" beside
// the target: <hash> is 16 hex digits of a hash of the target's last name component, so every
// temporary file of one target shares the stem ".quorbel-save-<hash>-"; <token> is 16 random hex
// digits, so that two processes with the same process id (separate PID namespaces sharing a
// folder) never pick the same name. Older versions left "<stem><pid>" without a token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Everything of a path up to and including its last '/', or "" for a name in the working folder.
std::string FolderPart(const std::string& path);
// The folder to open for a target: its folder part, or "." for the working folder.
std::string FolderToOpen(const std::string& target);

// The target's stem, ".quorbel-save-<hash>-", and its hash alone.
std::string TemporaryStem(const std::string& target);
uint64_t TargetHash(const std::string& target);
// A fresh temporary name beside the target; no two calls give the same.
std::string TemporaryName(const std::string& target);

// Whether a folder entry's name is a temporary name (of any target): true with its target's
// hash in `hash` and the stem's length in `stemLength`.
bool IsTemporaryName(const char* name, uint64_t& hash, std::size_t& stemLength);

// Whether the path still names the file open on fd.
bool NamesTheOpenFile(const std::string& path, int fd);
