// Linked into a copy of boxhop for the early-signal test: sends the process the signal that
// SIGNAL_AT_START names (its number) in a constructor that runs right after the program's first
// code, before every other of its initialisation.
#include <csignal>
#include <cstdlib>

namespace {

__attribute__((constructor(102))) void SignalAtStart() {
    if (const char* number = std::getenv("SIGNAL_AT_START")) raise(std::atoi(number));
}

}  // namespace
