// A shell command the program waits for only so long: the end's "sync" (the saves were each
// synced on their own already, so a sync that stalls on a slow or dead disk must not keep the
// process).
#pragma once

#include <chrono>

namespace vgp2x {

// The longest the end waits for its "sync".
constexpr std::chrono::milliseconds kSyncWait{2000};

// Runs command through "/bin/sh -c" as system(3) does, with no signal blocked in it and /dev/null
// as its standard input, output and error, and waits for it at most wait: its wait status as
// system gives it, or -1 with errno ETIMEDOUT when it had not finished by then (it is left to
// finish on its own), or -1 when it could not start.
// Unlike system, the caller's SIGINT and SIGQUIT stay as they are while it waits.
int RunCommandWithin(const char* command, std::chrono::milliseconds wait);

}  // namespace vgp2x
