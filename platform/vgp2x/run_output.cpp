// The standard streams while the program runs (see run_output.h).
#include "platform/vgp2x/run_output.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/end_output.h"
#include "platform/vgp2x/quit_signals.h"

namespace vgp2x {

namespace {

int gOutFd = STDOUT_FILENO;
int gErrFd = STDERR_FILENO;

// size, or a failed write's count with its errno; after a quit request, the rest goes the end's
// way (and counts as written: what does not fit is dropped, never tried again).
size_t WriteWhileRunning(int fd, const char* data, size_t size) {
    size_t done = 0;
    if (!QuitRequested()) {
        bool woken = false;
        done = WriteUnlessWoken(fd, data, size, QuitWakeFd(), &woken);
        if (done == size || !woken) return done;
    }
    StartEndOutputBudget();
    WriteForEnd(fd, data + done, size - done);
    return size;
}

void WriteRun(int fd, const char* data, size_t size) { WriteWhileRunning(fd, data, size); }

ssize_t CookieWrite(void* cookie, const char* data, size_t size) {
    // A short count sets the stream's error flag, as a failed write does on a plain stream.
    return static_cast<ssize_t>(WriteWhileRunning(*static_cast<int*>(cookie), data, size));
}

// The buffering the C library gives stream (on fd): its own once it has a buffer (an unbuffered
// stream's is one byte), else what it would choose: none for standard error, by lines on a
// terminal, in blocks elsewhere.
int BufferingOf(FILE* stream, int fd) {
    const size_t size = __fbufsize(stream);
    if (size == 1) return _IONBF;
    if (size > 1) return __flbf(stream) ? _IOLBF : _IOFBF;
    if (fd == STDERR_FILENO) return _IONBF;
    return isatty(fd) ? _IOLBF : _IOFBF;
}

// The size of the C library's buffer for stream: its own, else the file's block size as it
// would choose (4096 bytes for a pipe, so a block is written whole, never mixed with another
// writer's text).
size_t BufferSizeOf(FILE* stream, int fd) {
    const size_t size = __fbufsize(stream);
    if (size > 1) return size;
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_blksize > 0) return static_cast<size_t>(info.st_blksize);
    return BUFSIZ;
}

}  // namespace

void UseRunStreams() {
    static bool used = false;
    if (used) return;
    used = true;
    const int outMode = BufferingOf(stdout, STDOUT_FILENO);
    const int errMode = BufferingOf(stderr, STDERR_FILENO);
    const size_t outSize = BufferSizeOf(stdout, STDOUT_FILENO);
    const size_t errSize = BufferSizeOf(stderr, STDERR_FILENO);
    EmptyStdioBuffer(stdout, STDOUT_FILENO, WriteRun);
    EmptyStdioBuffer(stderr, STDERR_FILENO, WriteRun);
    if (FILE* out = DescriptorStream(&gOutFd, CookieWrite, outMode, outSize)) stdout = out;
    if (FILE* err = DescriptorStream(&gErrFd, CookieWrite, errMode, errSize)) stderr = err;
}

}  // namespace vgp2x
