// The audio object: constructing it opens SDL_mixer (44100 Hz, signed 16-bit little-endian,
// stereo, 256-sample chunks), destroying it closes the mixer. Leans on SDL and SDL_mixer 1.2.
#pragma once

#include <cstdint>

class AudioDevice {
public:
    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Whether the mixer opened (the sound commands find nothing to play when it did not).
    bool IsOpen() const { return open_; }

    uint32_t word = 0;  // kept for the object's layout; nothing reads it

private:
    bool open_ = false;
    bool initialisedAudio_ = false;
};

// The mixer's output format.
constexpr int kMixerFrequency = 44100;
constexpr uint16_t kMixerFormat = 0x8010;  // AUDIO_S16LSB
constexpr int kMixerChannels = 2;
constexpr int kMixerChunkSize = 256;

// The one audio object, created by the engine start-up and deleted by its shutdown.
extern AudioDevice* gAudio;
