// The program's standard output and error during its end: nothing the end prints may hold up
// its saves. When the end begins, what the C library still holds for standard output is
// written (bounded), and `stdout` and `stderr` become streams on the same descriptors whose
// every write is bounded (bounded_output.h): within the end's wait text is written in order,
// after it only what fits at once; what does not fit is dropped and said in the device log.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vgp2x {

// Once; later calls do nothing.
void BoundStandardStreams();

// Writes to standard output or error (fd 1 or 2) as the end does: bounded by the end's wait,
// what does not fit dropped and said in the device log.
void WriteForEnd(int fd, const char* data, size_t size);

// Writes what the C library holds for stream (on fd) with write, then lets it go; nothing when
// another thread holds the stream.
void EmptyStdioBuffer(FILE* stream, int fd, void (*write)(int fd, const char* data, size_t size));

// A stdio stream over *fd whose writes go to write, buffered by mode and bufferSize; closing it
// leaves the descriptor open for whoever shares it. Null when the C library cannot make one.
FILE* DescriptorStream(int* fd, cookie_write_function_t* write, int mode, size_t bufferSize);

}  // namespace vgp2x
