// Sound and music commands over SDL_mixer on SDL's dummy audio driver: loading samples into
// slots, handles of played sounds, slot clamping, volumes, failing files, and the music command
// with its volume.
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../input/headless_device.h"
#include "engine/commands/sound_commands.h"
#include "engine/sound/audio_device.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_sample.h"
#include "engine/sound/sound_services.h"
#include "runtime/archive/shoebox.h"
#include "test_wav.h"

namespace {

class SoundCommands : public testing::Test {
protected:
    void SetUp() override {
        HeadlessDevice();
        // The last argument 0 keeps any SDL_AUDIODRIVER already set in the environment; otherwise
        // the dummy driver lets the mixer open without sound hardware.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array,
        // and afterwards it holds the created folder's name.
        char pattern[] = "/tmp/quorbel-sound-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        tone_ = folder_ + "/tone.wav";
        broken_ = folder_ + "/broken.wav";
        // 3 * 44100 frames at the tone's 44100 Hz rate last three seconds, well past the checks
        // made right after PlaySound.
        ASSERT_TRUE(WriteToneWav(tone_, 3 * 44100));  // long enough to still play when asked
        ASSERT_TRUE(WriteBrokenWav(broken_));
        CreateSoundServices();
        // GTEST_SKIP here skips the test body, but TearDown still runs and releases the services
        // and files made above.
        if (!gAudio->IsOpen()) GTEST_SKIP() << "the mixer did not open: " << SDL_GetError();
    }
    void TearDown() override {
        ReleaseMusic();
        ReleaseSoundSlotsAndAudio();
        // The files go first because rmdir only removes an empty folder.
        std::remove(tone_.c_str());
        std::remove(broken_.c_str());
        rmdir(folder_.c_str());
    }
    void Load(const std::string& path, double slot) {
        BasicString name(path.c_str());
        LoadSound(name, slot, 0);
    }

    std::string folder_, tone_, broken_;
};

// Each row loads at loadAt, plays at playAt and names the slot both must reach: 200 and 1e12 end
// at 127, 2.5 at 2 and -0.5 at 0. The handle must equal channel + 256 * slot, so slot 127 on
// channel 1 gives 32513.
TEST_F(SoundCommands, HandlesCarryTheSlotPlayedAndItsChannel) {
    const struct {
        double loadAt, playAt;
        int slot;
    } kCases[] = {{3, 3, 3}, {200, 200, 127}, {127, 1e12, 127}, {2.5, 2.5, 2}, {0, -0.5, 0}};
    for (const auto& c : kCases) {
        Load(tone_, c.loadAt);
        ASSERT_TRUE(gSoundSlots[c.slot].IsLoaded()) << c.loadAt;
        const double handle = PlaySound(c.playAt, 0, 1);
        ASSERT_GE(handle, 0) << c.playAt;
        // The channel is the handle's low eight bits, which holds while channel numbers stay under
        // 256.
        const int channel = static_cast<int>(handle) & 0xFF;
        EXPECT_EQ(handle, channel + 256.0 * c.slot) << c.playAt;
        EXPECT_EQ(IsSoundPlaying(handle), 1.0) << c.playAt;
        EXPECT_EQ(Mix_Playing(channel), 1);
        // After StopAllSounds the same handle must report 0.0, so its answer follows the sound's
        // end and not the moment it was issued.
        StopAllSounds();
        EXPECT_EQ(IsSoundPlaying(handle), 0.0);
    }
}

// PlaySound's third argument scales to the mixer's 0..128 chunk volume: 0.5 gives 64, 0.333 gives
// 42.6 cut to 42, and 2.0 and -1.0 are held at 128 and 0.
TEST_F(SoundCommands, VolumeSetsTheChunkVolume) {
    Load(tone_, 3);
    const struct {
        double volume;
        int chunkVolume;
    } kCases[] = {{0.5, 64}, {1.0, 128}, {2.0, 128}, {0.333, 42}, {0.0, 0}, {-1.0, 0}};
    for (const auto& c : kCases) {
        ASSERT_GE(PlaySound(3, 0, c.volume), 0) << c.volume;
        // Mix_VolumeChunk with -1 reads the chunk's volume without changing it.
        EXPECT_EQ(Mix_VolumeChunk(gSoundSlots[3].chunk(), -1), c.chunkVolume) << c.volume;
        StopAllSounds();
    }
}

TEST_F(SoundCommands, NoSampleNoSound) {
    Load(tone_, 0);
    Load(broken_, 4);
    Load(folder_ + "/missing.wav", 5);
    // A load at -1 must fill no slot from 1 on, as the loop below checks.
    Load(tone_, -1);
    EXPECT_FALSE(gSoundSlots[4].IsLoaded()) << "a damaged file leaves the slot empty";
    EXPECT_FALSE(gSoundSlots[5].IsLoaded()) << "a missing file leaves the slot empty";
    for (int s = 1; s < kSoundSlotCount; ++s) EXPECT_FALSE(gSoundSlots[s].IsLoaded() && s != 0) << s;
    const double kEmpty[] = {4, 5, 6, -1, -300};
    // Slot 0 holds the tone, yet -1 and -300 still return -1, while -0.5 played slot 0 in the
    // handle test. Slot 6 was never loaded.
    for (double slot : kEmpty) EXPECT_EQ(PlaySound(slot, 0, 1), -1.0) << slot;
    EXPECT_EQ(IsSoundPlaying(-5), 0.0);
    // A damaged file loaded over the tone empties slot 0 rather than keeping the old sample.
    Load(broken_, 0);
    EXPECT_FALSE(gSoundSlots[0].IsLoaded()) << "a failed load replaces the sample";
}

// These names differ from tone.wav only in case, so on a file system that tells case apart, both
// loads succeed only if the lookup ignores case. The captured output is discarded.
TEST_F(SoundCommands, NamesAreFoundWhateverTheirCase) {
    BasicString name((folder_ + "/TONE.Wav").c_str());
    testing::internal::CaptureStdout();
    LoadSound(name, 7, 0);
    PLAYMUSIC(BasicString((folder_ + "/Tone.WAV").c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(gSoundSlots[7].IsLoaded());
    EXPECT_NE(gMusic, nullptr);
}

TEST_F(SoundCommands, LongNamesLoadAndMissingOnesAddNoMessages) {
    // A real sample whose path is over 300 characters long.
    std::string dir = folder_;
    std::vector<std::string> made;
    // Each pass adds 61 characters, so from the 25-character folder name five levels reach 330,
    // past 300.
    while (dir.size() < 300) {
        dir += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        made.push_back(dir);
    }
    const std::string longPath = dir + "/long.wav";
    ASSERT_TRUE(WriteToneWav(longPath, 4410));
    BasicString name(longPath.c_str());
    LoadSound(name, 8, 0);
    EXPECT_TRUE(gSoundSlots[8].IsLoaded());
    // LoadSound writes the resolved path back into name; given the exact path, it must come back
    // unchanged.
    EXPECT_STREQ(name.CStr(), longPath.c_str()) << "the name holds the resolved path";
    std::remove(longPath.c_str());
    // Deepest first, since rmdir needs each folder empty.
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());

    // A missing file: only the name resolution's own lines are printed.
    const std::string missing = folder_ + "/missing.wav";
    std::string ignored;
    testing::internal::CaptureStdout();
    // Records what name resolution alone prints for the missing file, so LoadSound can be held to
    // printing exactly that and nothing of its own.
    ResolveShoeboxFile(gGeneralShoebox, missing.c_str(), ignored);
    const std::string resolutionLines = testing::internal::GetCapturedStdout();
    BasicString missingName(missing.c_str());
    testing::internal::CaptureStdout();
    LoadSound(missingName, 9, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), resolutionLines);
    EXPECT_FALSE(gSoundSlots[9].IsLoaded());
}

// A good file plays silently at full volume, with 1.0 reaching the mixer as 128. StopMusic clears
// gMusic and sets gMusicVolume back to -1.0.
TEST_F(SoundCommands, MusicPlaysLoudAndStops) {
    testing::internal::CaptureStdout();
    PLAYMUSIC(BasicString(tone_.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(gMusic, nullptr);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    EXPECT_EQ(gMusicVolume, 1.0);
    StopMusic();
    EXPECT_EQ(gMusic, nullptr);
    EXPECT_EQ(gMusicVolume, -1.0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(SoundCommands, MusicThatCannotBeFoundOrLoaded) {
    // Music is already playing, so the failed loads below can be seen to stop it.
    PLAYMUSIC(BasicString(tone_.c_str()));
    testing::internal::CaptureStdout();
    PLAYMUSIC(BasicString((folder_ + "/nowhere.mp3").c_str()));
    const std::string missing = testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing.find("PLAYMUSIC:"), std::string::npos) << "a file found nowhere is passed over silently";
    EXPECT_EQ(gMusic, nullptr) << "the previous music was stopped";
    EXPECT_EQ(gMusicVolume, -1.0);

    testing::internal::CaptureStdout();
    PLAYMUSIC(BasicString(broken_.c_str()));
    const std::string broken = testing::internal::GetCapturedStdout();
    // rfind starting at 0 only matches at the front, so this is a starts-with check.
    EXPECT_EQ(broken.rfind("PLAYMUSIC:\n", 0), 0u) << broken;
    // "PLAYMUSIC:\n\n" is 12 characters, so the size must exceed 11: at least one character after
    // the "PLAYMUSIC:\n" line.
    EXPECT_GT(broken.size(), std::string("PLAYMUSIC:\n\n").size() - 1) << "the mixer's error text follows";
    EXPECT_EQ(gMusic, nullptr);
    EXPECT_EQ(gMusicVolume, 1.0) << "set even after a failed load";
}

// gMusicVolume keeps the last volume, and the mixer is called only for a different one. 0.5 sets
// 64, a second 0.5 leaves the 100 set directly on the mixer, and 0.25 sets 32.
TEST_F(SoundCommands, MusicVolumeReachesTheMixerOnlyWhenItChanges) {
    SetMusicVolume(0.5);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    Mix_VolumeMusic(100);
    SetMusicVolume(0.5);
    EXPECT_EQ(Mix_VolumeMusic(-1), 100) << "the same volume again does not call the mixer";
    SetMusicVolume(0.25);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    EXPECT_EQ(gMusicVolume, 0.25);
}

}  // namespace
