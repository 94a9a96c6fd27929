// The program's standard output and error during its end: nothing the end prints may hold up
// its saves. When the end begins, what the C library still holds for standard output is
// written (bounded), and `stdout` and `stderr` become streams on the same descriptors whose
// every write is bounded (bounded_output.h): within the end's wait text is written in order,
// after it only what fits at once; what does not fit is dropped and said in the device log.
#pragma once

namespace vgp2x {

// Once; later calls do nothing.
void BoundStandardStreams();

}  // namespace vgp2x
