// Bounded command runs (see bounded_command.h).
#include "platform/vgp2x/bounded_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

// The caller's environment, handed on unchanged to the shell.
extern char** environ;

namespace vgp2x {

int RunCommandWithin(const char* command, std::chrono::milliseconds wait) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    sigset_t none;
    sigemptyset(&none);
    // With POSIX_SPAWN_SETSIGMASK the child starts with the empty mask, whatever signals the
    // caller blocks.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // Its standard files are /dev/null: one left running must not keep the run's output open.
    posix_spawn_file_actions_t files;
    if (posix_spawn_file_actions_init(&files) != 0) {
        posix_spawnattr_destroy(&attributes);
        return -1;
    }
    // These opens replace descriptors 0 to 2 in the child only.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char shell[] = "sh";
    char option[] = "-c";
    char* arguments[] = {shell, option, const_cast<char*>(command), nullptr};
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno, hence the copy into errno
    // below.
    const int error = posix_spawn(&child, "/bin/sh", &files, &attributes, arguments, environ);
    // Both are freed whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    // Host time: the command takes real time whatever the device's clock.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        // WNOHANG polls without blocking; the raw wait status is returned.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return status;
        // An interrupted wait is retried; any other failure returns -1 with waitpid's errno.
        if (done < 0 && errno != EINTR) return -1;
        // The child is neither killed nor waited for again here.
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = ETIMEDOUT;
            return -1;
        }
        // A 2 ms pause between polls: the 2000 ms sync wait checks about a thousand times.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace vgp2x
