// Bounded standard streams for the end (see end_output.h). The program's own streams are not
// touched but emptied: the descriptors, their flags and everything sharing them stay as they are.
#include "platform/vgp2x/end_output.h"

#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>

#include "platform/vgp2x/bounded_output.h"
#include "platform/vgp2x/device.h"

namespace vgp2x {

namespace {

int gOutFd = STDOUT_FILENO;
int gErrFd = STDERR_FILENO;
bool gTold[3] = {};

ssize_t CookieWrite(void* cookie, const char* data, size_t size) {
    WriteForEnd(*static_cast<int*>(cookie), data, size);
    return static_cast<ssize_t>(size);  // what did not fit is dropped, never tried again
}

int CookieClose(void*) { return 0; }  // the descriptor stays open for whoever shares it

}  // namespace

FILE* DescriptorStream(int* fd, cookie_write_function_t* write, int mode, size_t bufferSize) {
    cookie_io_functions_t calls = {};
    calls.write = write;
    calls.close = CookieClose;
    FILE* stream = fopencookie(fd, "w", calls);
    if (stream) setvbuf(stream, nullptr, mode, bufferSize);
    return stream;
}

// Says once per stall that the output takes no text, and how much it dropped once it takes text
// again; nothing while the device is still being made (a quit during its start), which has no
// log yet.
void WriteForEnd(int fd, const char* data, size_t size) {
    Dropped resumed;
    const bool written = WriteBounded(fd, data, size, kEndOutputWait, &resumed);
    if (!Device::Exists()) return;
    if (written) {
        if (resumed.bytes != 0) {
            gTold[fd] = false;
            Device::Get().log().NoteDroppedOutput(fd, resumed.bytes);
        }
        return;
    }
    if (gTold[fd]) return;
    gTold[fd] = true;
    Device::Get().log().Line("%s takes no text; what the end prints to it is dropped, and the end goes on",
                             fd == STDOUT_FILENO ? "standard output" : "standard error");
}

void EmptyStdioBuffer(FILE* stream, int fd, void (*write)(int fd, const char* data, size_t size)) {
    if (ftrylockfile(stream) != 0) return;  // a thread stuck in a write holds it: leave it be
#ifdef __GLIBC__
    if (stream->_IO_write_base && stream->_IO_write_ptr > stream->_IO_write_base) {
        write(fd, stream->_IO_write_base, static_cast<size_t>(stream->_IO_write_ptr - stream->_IO_write_base));
    }
    __fpurge(stream);
#else
    std::fflush(stream);
#endif
    funlockfile(stream);
}

void BoundStandardStreams() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    EmptyStdioBuffer(stdout, STDOUT_FILENO, WriteForEnd);
    // The end prints lines and flushes after each: a line is written as it is printed.
    if (FILE* out = DescriptorStream(&gOutFd, CookieWrite, _IOLBF, BUFSIZ)) stdout = out;
    if (FILE* err = DescriptorStream(&gErrFd, CookieWrite, _IONBF, BUFSIZ)) stderr = err;
}

}  // namespace vgp2x
