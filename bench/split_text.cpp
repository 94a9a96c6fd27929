// SplitText at two text sizes ten times apart: a text of nothing but delimiters, and a text of
// letters and commas split by a set of 2048 bytes. Reports the time per call and, for the larger
// size, its ratio to the smaller one. Every field that holds text takes 512 bytes of string
// storage, so the fields of the larger text outgrow the processor's caches.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/tenfold_ratio.h"
#include "runtime/array/string_array.h"
#include "runtime/string/split_text.h"

namespace {

BasicString Bytes(const std::string& s) {
    BasicString text("");
    text.AppendBytes(s.data(), static_cast<uint32_t>(s.size()));
    return text;
}

void BM_SplitOnlyDelimiters(benchmark::State& state) {
    const BasicString text = Bytes(std::string(static_cast<size_t>(state.range(0)), 'a'));
    const BasicString set("a");
    StringArray target;
    benchratio::TimeCalls(state, "only delimiters", state.range(0), [&] {
        benchmark::DoNotOptimize(SplitText(text, target, set));
    });
    state.counters["fields"] = target.d1;
}
BENCHMARK(BM_SplitOnlyDelimiters)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SplitByAWideSet(benchmark::State& state) {
    std::mt19937 random(1);
    std::string letters;
    for (int64_t i = 0; i < state.range(0); ++i) letters += random() % 8 == 0 ? ',' : static_cast<char>('a' + random() % 26);
    std::string set;
    for (int i = 0; i < 2047; ++i) set += static_cast<char>(128 + i % 128);
    set += ',';
    const BasicString text = Bytes(letters);
    const BasicString delimiters = Bytes(set);
    StringArray target;
    benchratio::TimeCalls(state, "wide set", state.range(0), [&] {
        benchmark::DoNotOptimize(SplitText(text, target, delimiters));
    });
    state.counters["fields"] = target.d1;
}
BENCHMARK(BM_SplitByAWideSet)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
