// The whole program from a folder whose assets are symbolic links to the game's files, as an
// installation may lay them out: every picture shows and the music plays. One asset behind a
// link to a FIFO or to /dev/zero is an asset that cannot be loaded, as such a thing at the name
// itself is: the run goes on past the title and ends with its own status, the file named, never
// waiting on the FIFO nor decoding the device for ever (the run is ended if it waits).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "boxhop_run.h"
#include "boxhop_scripts.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

struct LinkedAsset {
    const char* name;
    const char* asset;   // the asset behind a link to something else; null for none
    const char* target;  // what that link leads to: a path, or "fifo" for a FIFO of the test's
    const char* failure; // what the program prints for the asset it could not load
};

void PrintTo(const LinkedAsset& row, std::ostream* out) { *out << row.name; }

class AssetLinkRunTest : public ProgramFolderTest, public ::testing::WithParamInterface<LinkedAsset> {
protected:
    AssetLinkRunTest() : ProgramFolderTest("boxhop-asset-links") {}
};

TEST_P(AssetLinkRunTest, LoadsThroughLinksToFilesAndRefusesOthersWithoutWaiting) {
    const LinkedAsset& row = GetParam();
    // The program itself is a copy: it finds its assets beside its own file.
    const fs::path game = fs::path(folder_) / "game";
    fs::create_directory(game);
    fs::copy_file(program_, game / "boxhop");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(program_).parent_path())) {
        const std::string name = entry.path().filename();
        if (!entry.is_regular_file() || name == "boxhop") continue;
        fs::create_symlink(entry.path(), game / name);
    }
    if (row.asset) {
        fs::remove(game / row.asset);
        std::string target = row.target;
        if (target == "fifo") {
            target = folder_ + "/asset.fifo";
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        }
        fs::create_symlink(target, game / row.asset);
    }
    std::ofstream(folder_ + "/input.script") << script::TitleToMenu(false) << "quit\n";

    ChildProcess run;
    ASSERT_TRUE(run.StartCommand("cd '" + folder_ + "' && exec env " + DeviceSettingsUnset() +
                                 "VGP2X_MODE=headless VGP2X_MODEL=F100 VGP2X_LOG=device.log VGP2X_SCRIPT=input.script "
                                 "VGP2X_SNAPSHOT_DIR=. SDL_AUDIODRIVER=dummy '" + (game / "boxhop").string() +
                                 "' >out.txt 2>err.txt </dev/null"));
    ASSERT_TRUE(run.Wait(120.0)) << "the run waited; it printed:\n" << FileText(folder_ + "/out.txt");
    const std::string out = FileText(folder_ + "/out.txt");
    EXPECT_TRUE(run.exited()) << "ended by signal " << run.endSignal();
    EXPECT_EQ(run.status(), 0) << FileText(folder_ + "/err.txt");
    EXPECT_NE(out.find("shutdown\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(fs::path(folder_) / "title.png")) << "the run did not reach the title";
    if (row.asset) {
        EXPECT_NE(out.find(row.failure), std::string::npos) << out;
    } else {
        EXPECT_EQ(out.find("LOADSPRITE: failed"), std::string::npos) << out;
        EXPECT_EQ(out.find("PLAYMUSIC:"), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Assets, AssetLinkRunTest,
    ::testing::Values(LinkedAsset{"EveryAssetALinkToItsFile", nullptr, nullptr, nullptr},
                      LinkedAsset{"ImageLinkedToAFifo", "logo.png", "fifo", "LOADSPRITE: failed to open file: logo.png"},
                      LinkedAsset{"ImageLinkedToTheZeroDevice", "logo.png", "/dev/zero", "LOADSPRITE: failed to open file: logo.png"},
                      LinkedAsset{"MusicLinkedToAFifo", "BH9TH.mp3", "fifo", "can't open(3): BH9TH.mp3"},
                      LinkedAsset{"MusicLinkedToTheZeroDevice", "BH9TH.mp3", "/dev/zero", "can't open(3): BH9TH.mp3"}),
    [](const ::testing::TestParamInfo<LinkedAsset>& row) { return std::string(row.param.name); });

}  // namespace
