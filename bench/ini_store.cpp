// The INI store at key counts ten times apart, in one section: a fresh store gets every key
// by Put and is saved; the saved file is loaded again; every key is looked up. Reports the time
// per round and, for each larger count, its ratio to the count ten times smaller: at 10,000 keys
// the store and its index fit in the processor's caches, at 100,000 they no longer do. The store's trace lines
// (a file that is not there yet, the write-open) go to standard output.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "bench/tenfold_ratio.h"
#include "runtime/file/ini_store.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quorbel-bench-ini-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

std::vector<BasicString> Texts(const char* prefix, int64_t n) {
    std::vector<BasicString> texts;
    for (int64_t i = 0; i < n; ++i) texts.emplace_back((prefix + std::to_string(i)).c_str());
    return texts;
}

void BM_IniPutAndSave(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<BasicString> keys = Texts("key", n);
    const std::vector<BasicString> values = Texts("value", n);
    const std::string path = Folder() + "/put" + std::to_string(n) + ".ini";
    const BasicString section("Section");
    benchratio::TimeCalls(state, "put and save", n, [&] {
        IniStore store;
        store.Load(path.c_str());
        for (int64_t i = 0; i < n; ++i) store.Put(section, keys[i], values[i]);
        benchmark::DoNotOptimize(store.Save());
    });
}
BENCHMARK(BM_IniPutAndSave)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A file of n keys in one section, written once.
std::string SavedFile(int64_t n, const std::vector<BasicString>& keys, const std::vector<BasicString>& values) {
    const std::string path = Folder() + "/reload" + std::to_string(n) + ".ini";
    IniStore store;
    store.Load(path.c_str());
    for (int64_t i = 0; i < n; ++i) store.Put("Section", keys[i], values[i]);
    store.Save();
    return path;
}

void BM_IniReload(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = SavedFile(n, Texts("key", n), Texts("value", n));
    benchratio::TimeCalls(state, "reload", n, [&] {
        IniStore store;
        store.Load(path.c_str());
        benchmark::DoNotOptimize(store.Sections().Count());
    });
}
BENCHMARK(BM_IniReload)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_IniLookUpEveryKey(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::vector<BasicString> keys = Texts("key", n);
    const std::string path = SavedFile(n, keys, Texts("value", n));
    IniStore store;
    store.Load(path.c_str());
    const BasicString section("Section");
    benchratio::TimeCalls(state, "look up", n, [&] {
        for (int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(store.Lookup(section, keys[i]));
    });
}
BENCHMARK(BM_IniLookUpEveryKey)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
