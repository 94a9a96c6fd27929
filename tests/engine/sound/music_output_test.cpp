// Music really reaches the audio output, and loops: SDL's disk audio driver writes the mixed
// stream to a file, which must still hold sound a whole tune length after the first pass.
// Each case runs in a child process (the audio driver is chosen once per process); skipped
// where the disk driver or the test tune is unavailable.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../input/headless_device.h"
#include "engine/commands/sound_commands.h"
#include "engine/sound/audio_device.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_services.h"
#include "test_wav.h"

namespace {

bool DiskDriverAvailable() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;  // in use: assume so, the child will tell
    if (SDL_AudioInit("disk") < 0) return false;
    SDL_AudioQuit();
    return true;
}

std::string SourceDir() {
    if (const char* dir = std::getenv("QUORBEL_SOURCE_DIR")) return dir;
    const std::string file = __FILE__;
    const std::string root = file.substr(0, file.rfind("tests/engine/"));
    return root.empty() ? "." : root;
}

// Removes the case's folder and what the cases write into it.
void RemoveTestFolder(const std::string& folder) {
    const char* files[] = {"tone.wav", "tune.wav", "tune.mp3", "output.raw"};
    for (const char* f : files) std::remove((folder + "/" + f).c_str());
    rmdir(folder.c_str());
}

// The child re-runs the fixture's set-up and so has a folder of its own, which no tear-down
// removes: it goes with the child.
[[noreturn]] void ExitRemovingFolder(const std::string& output, int status) {
    RemoveTestFolder(output.substr(0, output.rfind('/')));
    _exit(status);
}

long FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// In the child: plays the music on the disk driver until the output holds four tune lengths,
// then checks that the last tune length of it is not silent. Exit 0 when it is, 1 when silent,
// 3 no mixer, 4 no music, 5 the output did not grow.
[[noreturn]] void RecordMusic(const std::string& music, const std::string& output, long tuneBytes) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    vgp2x::Device::Configure(HeadlessTestSettings());
    CreateSoundServices();
    if (!gAudio->IsOpen()) ExitRemovingFolder(output, 3);
    PLAYMUSIC(BasicString(music.c_str()));
    if (!gMusic) ExitRemovingFolder(output, 4);
    for (int tries = 0; tries < 3000 && FileSize(output) < 4 * tuneBytes + 65536; ++tries) usleep(10000);
    ReleaseMusic();
    ReleaseSoundSlotsAndAudio();
    const long size = FileSize(output);
    if (size < 4 * tuneBytes) ExitRemovingFolder(output, 5);
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(size));
    in.read(bytes.data(), size);
    int loud = 0;
    for (long at = (size - tuneBytes) & ~1L; at + 1 < size; at += 2) {
        const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                                    static_cast<uint8_t>(bytes[at + 1]) << 8);
        if (sample > 1000 || sample < -1000) ++loud;
    }
    ExitRemovingFolder(output, loud > 1000 ? 0 : 1);
}

class MusicOutput : public testing::Test {
protected:
    void SetUp() override {
        if (!DiskDriverAvailable()) GTEST_SKIP() << "SDL's disk audio driver is not available";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char pattern[] = "/tmp/quorbel-music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty()) RemoveTestFolder(folder_);
    }
    std::string folder_;
};

TEST_F(MusicOutput, WavMusicSoundsAndLoops) {
    const uint32_t frames = 11025;  // a quarter of a second
    ASSERT_TRUE(WriteToneWav(folder_ + "/tone.wav", frames));
    EXPECT_EXIT(RecordMusic(folder_ + "/tone.wav", folder_ + "/output.raw", frames * 4L),
                testing::ExitedWithCode(0), "");
}

TEST_F(MusicOutput, Mp3MusicSoundsAndLoops) {
    const std::string command = "python3 '" + SourceDir() + "/tools/make_test_sounds.py' '" + folder_ + "'";
    if (std::system(command.c_str()) != 0 || FileSize(folder_ + "/tune.mp3") == 0) {
        GTEST_SKIP() << "no MP3 tune (the script or lame is missing)";
    }
    const long tuneBytes = FileSize(folder_ + "/tune.wav") - 44;
    EXPECT_EXIT(RecordMusic(folder_ + "/tune.mp3", folder_ + "/output.raw", tuneBytes),
                testing::ExitedWithCode(0), "");
}

}  // namespace
