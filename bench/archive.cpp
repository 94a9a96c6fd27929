// Packed-archive look-up cost for a damaged archive: a 31-byte archive whose one member claims
// 64 MB of unpacked data and holds only LZO's end marker. Every look-up of a missing file reads
// it again, so its cost is paid per look-up: once through the member coder alone, once through
// the whole resolution (disk miss, directory, unpack, failure message).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/archive/packed_stream.h"
#include "runtime/archive/shoebox.h"

namespace {

constexpr uint32_t kClaimedLength = 64u << 20;

std::string Le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The member record: the claimed length, then an LZO1X stream that ends at once.
std::string ClaimingRecord() { return Le32(kClaimedLength) + std::string("\x11\x00\x00", 3); }

void BM_UnpackMemberClaiming64MB(benchmark::State& state) {
    const std::string record = ClaimingRecord();
    for (auto _ : state) {
        PackedStream stream;
        benchmark::DoNotOptimize(stream.Unpack(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
    }
}
BENCHMARK(BM_UnpackMemberClaiming64MB)->Unit(benchmark::kMicrosecond);

void BM_ResolveThroughArchiveClaiming64MB(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "quorbel-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string record = ClaimingRecord();
    const std::string name = "big.dat";
    std::string archive = record + static_cast<char>(name.size()) + name + Le32(0) +
                          Le32(static_cast<uint32_t>(record.size())) + '\0';
    archive += "sbX" + Le32(static_cast<uint32_t>(record.size()));
    const std::string archivePath = dir + "/data.sbx";
    std::ofstream(archivePath, std::ios::binary) << archive;
    state.counters["archive_bytes"] = static_cast<double>(archive.size());

    Shoebox box;
    box.archivePath = archivePath;
    const std::string missing = dir + "/" + name;
    // The resolution prints its trace and failure lines; they would drown the report.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    std::string result;
    for (auto _ : state) benchmark::DoNotOptimize(ResolveShoeboxFile(&box, missing.c_str(), result));
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(devNull);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ResolveThroughArchiveClaiming64MB)->Unit(benchmark::kMicrosecond);

}  // namespace
