// Sound slots over SDL_mixer chunks: loading from a file, playing once, channel queries.
#include "engine/sound/sound_sample.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/sound/sound_file.h"

SoundSample* gSoundSlots = nullptr;

SoundSample::~SoundSample() {
    if (chunk_) Mix_FreeChunk(chunk_);
}

int SoundSample::LoadFromFile(AudioDevice*, const char* path, int) {
    if (chunk_) {
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }
    SDL_RWops* stream = OpenSoundFile(path);
    if (stream) chunk_ = Mix_LoadWAV_RW(stream, 1);  // the stream is freed with the load
    return 1;
}

int SoundSample::Play(int, int volume, int) {
    if (!chunk_) return -1;
    Mix_VolumeChunk(chunk_, volume * 128 / 100);
    return Mix_PlayChannelTimed(-1, chunk_, 0, -1);
}

int SoundSample::IsChannelPlaying(int channel) {
    return (channel != -1 && Mix_Playing(channel) != 0) ? 1 : 0;
}

int SoundSample::StopAllChannels() {
    Mix_HaltChannel(-1);
    return 1;
}
