// Opening and closing the mixer. Only SDL's audio part is started (never SDL_Init, whose crash
// handler would take over the process's signals).
#include "engine/sound/audio_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/vgp2x/device.h"

AudioDevice* gAudio = nullptr;

AudioDevice::AudioDevice() {
    word = 0;
    // The virtual device chooses SDL's dummy audio driver for a headless run unless the user
    // named one, so it must exist before the audio part starts.
    vgp2x::Device& device = vgp2x::Device::Get();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
            device.NoteSilent(SDL_GetError());
            return;
        }
        initialisedAudio_ = true;
    }
    if (Mix_OpenAudio(kMixerFrequency, kMixerFormat, kMixerChannels, kMixerChunkSize) < 0) {
        device.NoteSilent(SDL_GetError());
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
