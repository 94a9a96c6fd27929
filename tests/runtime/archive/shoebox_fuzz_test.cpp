// A brief mutation fuzz of the archive reader: valid archives with random damage (bit flips,
// boundary bytes and integers, cuts, growth), biased towards the directory and trailer. Any
// outcome is allowed except a crash, a sanitizer report, or a temporary file that outlives a
// failed resolution. Damage that once went wrong is kept in shoebox_test.cpp's table.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "archive_builder.h"
#include "platform/vgp2x/sd_card.h"
#include "runtime/archive/shoebox.h"
#include "runtime/file/scratch_folder.h"

namespace {

int TempFilesLeft() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vgp2x::SdCardFolder())) {
        if (entry.path().filename().string().rfind("sbx", 0) == 0) ++count;
    }
    return count;
}

std::string Mutate(std::string archive, std::mt19937& random) {
    const int32_t interesting[] = {0, 1, -1, 4, -7, INT32_MIN, INT32_MAX, static_cast<int32_t>(archive.size()),
                                   -static_cast<int32_t>(archive.size()), static_cast<int32_t>(archive.size()) - 7};
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int step = 0; step < steps && !archive.empty(); ++step) {
        // Half of the damage lands in the last 64 bytes: directory and trailer.
        const std::size_t tail = archive.size() > 64 ? archive.size() - 64 : 0;
        const std::size_t at = random() % 2 ? tail + random() % (archive.size() - tail) : random() % archive.size();
        switch (random() % 6) {
            case 0: archive[at] = static_cast<char>(archive[at] ^ (1 << (random() % 8))); break;
            case 1: archive[at] = "\x00\x01\x7F\x80\xFF"[random() % 5]; break;
            case 2:
                if (at + 4 <= archive.size()) archive.replace(at, 4, Int32Bytes(interesting[random() % 10]));
                break;
            case 3: archive.resize(at); break;
            case 4: archive.insert(at, std::string(1 + random() % 16, static_cast<char>(random()))); break;
            case 5: archive[at] = static_cast<char>(random()); break;
        }
    }
    return archive;
}

TEST(ShoeboxFuzz, RandomDamageNeverEscapesTheChecks) {
    ASSERT_FALSE(vgp2x::SdCardFolder().empty());
    ScratchFolder folder;
    std::string text;
    for (int i = 0; i < 300; ++i) text += "row " + std::to_string(i) + "\r\n";
    std::mt19937 contentRandom(99);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(contentRandom());
    const std::string bases[] = {
        ArchiveBuilder().AddMember("a.txt", text).AddMember("b.bin", noise).AddMember("c.dat", std::string(5000, 0)).Build(),
        ArchiveBuilder().PadTo(300).AddMember("a.txt", text).AddMember("b.bin", noise).FromEnd().Build(),
    };
    const char* names[] = {"a.txt", "B.BIN", "dir/c.dat", "missing.txt"};

    std::mt19937 random(20261214);
    Shoebox box;
    for (int round = 0; round < 2000; ++round) {
        const std::string archive = Mutate(bases[round % 2], random);
        WriteWholeFile("fuzz.sbx", archive);
        box.Reset();
        box.archivePath = "fuzz.sbx";
        StdoutCapture capture;
        for (const char* name : names) {
            std::string result;
            const int found = ResolveShoeboxFile(&box, name, result);
            if (found) {
                ASSERT_EQ(result, box.lastTempFile) << "round " << round;
                ASSERT_TRUE(PathExists(result)) << "round " << round;
            } else {
                ASSERT_TRUE(box.lastTempFile.empty()) << "round " << round;
                ASSERT_EQ(TempFilesLeft(), 0) << "round " << round;
            }
        }
    }
}

}  // namespace
