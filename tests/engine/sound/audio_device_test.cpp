// The audio object opens the mixer in the engine's output format with full channel volume and
// half music volume, on SDL's dummy driver in a headless run unless the user named a driver.
// Each case runs in a child process, where the audio driver is still unchosen.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../input/headless_device.h"
#include "engine/sound/audio_device.h"

namespace {

struct DriverCase {
    const char* name;
    const char* userDriver;  // SDL_AUDIODRIVER as the user set it, nullptr for unset
    const char* expected;
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class AudioDriver : public testing::TestWithParam<DriverCase> {};

// Exit 0 when all is as expected, 1 with the differences on standard error, 3 when the
// expected driver is not available here.
[[noreturn]] void OpenAudio(const DriverCase& c) {
    if (c.userDriver) {
        setenv("SDL_AUDIODRIVER", c.userDriver, 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    // The disk driver writes what it plays; keep it out of the working folder.
    const std::string diskFile = testing::TempDir() + "quorbel-audio-driver-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    vgp2x::Device::Configure(HeadlessTestSettings());
    auto* audio = new AudioDevice();
    if (!audio->IsOpen()) std::_Exit(3);
    std::string mismatch;
    char driver[32] = "";
    SDL_AudioDriverName(driver, sizeof driver);
    if (std::string(driver) != c.expected) mismatch += std::string("driver ") + driver + "; ";
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    if (frequency != 44100 || format != AUDIO_S16LSB || channels != 2) mismatch += "output format; ";
    if (Mix_Volume(0, -1) != 128) mismatch += "channel volume; ";
    if (Mix_VolumeMusic(-1) != 64) mismatch += "music volume; ";
    delete audio;
    std::remove(diskFile.c_str());
    if (!mismatch.empty()) std::fprintf(stderr, "%s\n", mismatch.c_str());
    std::fflush(stderr);
    std::_Exit(mismatch.empty() ? 0 : 1);
}

TEST_P(AudioDriver, MixerOpensInTheEnginesFormat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenAudio(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, AudioDriver,
                         testing::Values(DriverCase{"HeadlessDefault", nullptr, "dummy"},
                                         DriverCase{"ChosenByTheUser", "disk", "disk"}),
                         [](const testing::TestParamInfo<DriverCase>& row) { return std::string(row.param.name); });

}  // namespace
