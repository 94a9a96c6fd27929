// Opening and closing the mixer. Only SDL's audio part is started (never SDL_Init, whose crash
// handler would take over the process's signals).
#include "engine/sound/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/vgp2x/os_calls.h"

AudioDevice* gAudio = nullptr;

AudioDevice::AudioDevice() {
    word = 0;
    // Started through the device, which chooses SDL's audio driver for a headless run.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (vgp2x::InitAudio() < 0) {
            vgp2x::NoteSilent(SDL_GetError());
            return;
        }
        initialisedAudio_ = true;
    }
    if (Mix_OpenAudio(kMixerFrequency, kMixerFormat, kMixerChannels, kMixerChunkSize) < 0) {
        vgp2x::NoteSilent(SDL_GetError());
        return;
    }
    open_ = true;
    Mix_Volume(-1, 128);
    Mix_VolumeMusic(64);
}

AudioDevice::~AudioDevice() {
    Mix_CloseAudio();
    if (initialisedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
