// The program's standard output and error while it runs: a print waits for its reader as long
// as it takes, as on any Unix, until a quit is requested (quit_signals.h). From then on, the
// print waiting and every later one follow the end's rule (end_output.h): bounded by the end's
// wait, what does not fit dropped and said in the device log. So a pipe whose reader never
// reads cannot keep a quit from its saves.
//
// `stdout` and `stderr` become streams on the same descriptors, buffered as the C library's were
// (standard output by lines on a terminal, in blocks elsewhere; standard error not at all),
// whose writes go through a private non-blocking open (bounded_output.h) and wait in poll for
// room or the quit's wake-up. The descriptors and their flags stay as they are.
#pragma once

namespace vgp2x {

// Once, when the device starts, after the quit signals' handlers are in; later calls do nothing.
void UseRunStreams();

}  // namespace vgp2x
