// Sound slots: each holds one sample loaded into an SDL_mixer chunk. The engine keeps 256 of
// them (gSoundSlots); the language's sound commands use slots 0 to 127.
#pragma once

struct Mix_Chunk;
class AudioDevice;

class SoundSample {
public:
    SoundSample() = default;
    ~SoundSample();
    SoundSample(const SoundSample&) = delete;
    SoundSample& operator=(const SoundSample&) = delete;

    // Replaces the chunk by the file's; the slot stays empty when the file cannot be read. 1.
    int LoadFromFile(AudioDevice* audio, const char* path, int unused);
    // Plays the chunk once at volume 0..100 on the first free channel: the channel, or -1.
    int Play(int pan, int volume, int unused);
    bool IsLoaded() const { return chunk_ != nullptr; }
    Mix_Chunk* chunk() const { return chunk_; }

    // 1 when channel is not -1 and the mixer reports it playing.
    static int IsChannelPlaying(int channel);
    // Halts every channel; 1.
    static int StopAllChannels();

private:
    Mix_Chunk* chunk_ = nullptr;
};

constexpr int kSoundSlotCount = 256;
// The highest slot the language's commands reach.
constexpr int kHighestCommandSlot = 127;

// The 256 slots, created by the engine start-up (new[]) and freed by its shutdown (delete[],
// which destroys them from the last to the first).
extern SoundSample* gSoundSlots;
