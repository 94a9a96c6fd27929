// The replacing save's cost as its folder fills, as in a run that snapshots every frame: one
// save of a small file beside range(0) files already in the folder, and a run of 2,000 saves of
// new names into an empty folder. range(1) = 1 replaces the disk's syncs by no-ops, so that only
// the save's own work is timed; 0 keeps the real calls. And a run's first two saves into a
// folder holding range(0) leftovers of other targets, the second of a target whose own leftover
// the first look could not keep: its cost grows with the folder, no faster.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/host/atomic_replace.h"

namespace {

// A fresh folder in the temporary directory, removed with everything in it at the end.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorbel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string File(int number) const {
        char name[40];
        std::snprintf(name, sizeof name, "/frame-%06d.png", number);
        return path_ + name;
    }

private:
    std::string path_;
};

bool SaveSmallFile(const std::string& path) {
    AtomicReplace out;
    if (!out.Open(path)) return false;
    std::fputs("a frame's bytes", out.file());
    return out.Commit();
}

int NoSync(int) { return 0; }
int NoFolderSync(const char*) { return 0; }

// Installs no-op syncs for a scope when asked to.
class Syncs {
public:
    explicit Syncs(bool skipped) : skipped_(skipped) {
        if (skipped_) real_ = SetDiskOrderCalls(DiskOrderCalls{NoSync, std::rename, NoFolderSync});
    }
    ~Syncs() {
        if (skipped_) SetDiskOrderCalls(real_);
    }
    Syncs(const Syncs&) = delete;
    Syncs& operator=(const Syncs&) = delete;

private:
    bool skipped_;
    DiskOrderCalls real_{};
};

void BM_SaveBesideFiles(benchmark::State& state) {
    const Syncs syncs(state.range(1) == 1);
    const Folder folder;
    const int files = static_cast<int>(state.range(0));
    bool saved = folder.made();
    for (int i = 0; saved && i < files; ++i) saved = SaveSmallFile(folder.File(i));
    for (auto _ : state) {
        if (saved) saved = SaveSmallFile(folder.File(files));
    }
    if (!saved) state.SkipWithError("a save failed");
}
BENCHMARK(BM_SaveBesideFiles)
    ->ArgsProduct({{0, 2000}, {1, 0}})
    ->ArgNames({"files", "no_sync"})
    ->Unit(benchmark::kMicrosecond);

// Leftovers of killed saves of `count` other targets, and one of mine.sav's after them.
bool FillWithLeftovers(const Folder& folder, int count) {
    for (int i = 0; i <= count; ++i) {
        const std::string target = folder.path() + (i < count ? "/other-" + std::to_string(i) : std::string("/mine.sav"));
        FILE* f = std::fopen(AtomicReplace::TemporaryName(target).c_str(), "wb");
        if (!f || std::fclose(f) != 0) return false;
    }
    return true;
}

void BM_FirstSavesBesideLeftovers(benchmark::State& state) {
    const Syncs syncs(true);
    const int leftovers = static_cast<int>(state.range(0));
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const Folder folder;
            saved = folder.made() && FillWithLeftovers(folder, leftovers);
            state.ResumeTiming();
            saved = saved && SaveSmallFile(folder.path() + "/first.sav") && SaveSmallFile(folder.path() + "/mine.sav");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    if (!saved) state.SkipWithError("a save failed");
}
BENCHMARK(BM_FirstSavesBesideLeftovers)
    ->Arg(5000)
    ->Arg(50000)
    ->ArgNames({"leftovers"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_SnapshotRun(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const Syncs syncs(state.range(1) == 1);
    bool saved = true;
    for (auto _ : state) {
        const Folder folder;
        for (int i = 0; saved && i < frames; ++i) saved = folder.made() && SaveSmallFile(folder.File(i));
    }
    if (!saved) state.SkipWithError("a save failed");
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_SnapshotRun)
    ->ArgsProduct({{2000}, {1, 0}})
    ->ArgNames({"frames", "no_sync"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
