// For benchmarks run at sizes ten times apart: each run notes its seconds per call, and a run
// whose size is ten times one already seen reports "x_tenth_size", the ratio of the two times.
// Linear work gives about 10, work that grows with the square about 100.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace benchratio {

inline void NoteSecondsPerCall(benchmark::State& state, const std::string& name, int64_t size, double seconds) {
    static std::map<std::pair<std::string, int64_t>, double> seen;
    seen[{name, size}] = seconds;
    const auto tenth = seen.find({name, size / 10});
    if (size % 10 == 0 && tenth != seen.end() && tenth->second > 0) {
        state.counters["x_tenth_size"] = seconds / tenth->second;
    }
}

// Runs body once per iteration and notes the seconds per call under the benchmark's name.
template <typename Body>
void TimeCalls(benchmark::State& state, const std::string& name, int64_t size, Body body) {
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    NoteSecondsPerCall(state, name, size, elapsed.count() / static_cast<double>(state.iterations()));
}

}  // namespace benchratio
