// Sound and music commands over the sound slots, the audio object and SDL_mixer's music.
#include "engine/commands/sound_commands.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <string>

#include "engine/sound/audio_device.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_file.h"
#include "engine/sound/sound_sample.h"
#include "platform/host/integer_convert.h"
#include "runtime/archive/shoebox.h"
#include "runtime/file/file_names.h"

namespace {

constexpr uint32_t kMusicNameRoom = 1024;

// The slot a command's number addresses: truncated, at most 127; -1 for none.
int CommandSlot(double n) {
    const int32_t s = ToInt32(n);
    if (s < 0) return -1;
    return s > kHighestCommandSlot ? kHighestCommandSlot : s;
}

}  // namespace

void LoadSound(BasicString& name, double n, double k) {
    const int slot = CommandSlot(n);
    if (slot < 0 || !gSoundSlots) return;
    // The resolved path goes back into the name whatever its length (archive temporary names
    // and deep folders may pass 256 characters); a failed resolution may have emptied it.
    std::string resolved = name.CStr();
    const int found = ResolveShoeboxFile(gGeneralShoebox, name.CStr(), resolved);
    name.Assign(resolved.c_str());
    // The resolution keeps the name's own letter case; the file is opened under the case it
    // has. A name that did not resolve is not searched again (that would repeat its messages).
    std::string onDisk;
    const char* path = found && GetNoCaseName4Input(name.CStr(), onDisk) ? onDisk.c_str() : name.CStr();
    gSoundSlots[slot].LoadFromFile(gAudio, path, ToInt32(k));
}

double PlaySound(double n, double pan, double volume) {
    const int slot = CommandSlot(n);
    if (slot < 0 || !gSoundSlots) return -1.0;
    int panValue;  // passed on; the mixer calls do not pan
    if (pan >= 1.0) {
        panValue = 255;
    } else if (pan < -1.0) {
        panValue = -255;
    } else {
        panValue = ToInt32(pan * 255.0);
    }
    const double v = volume * 100.0;
    const int percent = v >= 100.0 ? 100 : (v < 0.0 ? 0 : ToInt32(v));
    const int channel = gSoundSlots[slot].Play(panValue, percent, 0);
    if (channel < 0) return -1.0;
    // Built from the slot actually played, so the channel part (handle & 0xFF) is the channel.
    return channel + 256.0 * slot;
}

double IsSoundPlaying(double handle) {
    if (handle < 0) return 0.0;
    const int32_t i = ToInt32(handle);
    return SoundSample::IsChannelPlaying(i & 0xFF) ? 1.0 : 0.0;
}

void StopAllSounds() {
    for (int slot = 0; slot <= kHighestCommandSlot; ++slot) SoundSample::StopAllChannels();
}

void PLAYMUSIC(const BasicString& name) {
    ReleaseMusic();
    static BasicString musicName;  // the last music name; destroyed at process exit
    musicName = name;
    char* path = musicName.GetBuffer(kMusicNameRoom);
    const int found = ResolveShoeboxFile(gMusicShoebox, path, path, kMusicNameRoom);
    musicName.UpdateLength();
    if (!found) return;
    char resolved[kMusicNameRoom];
    if (GetNoCaseName4Input(musicName.CStr(), resolved)) gMusic = LoadMusicFile(resolved);
    if (!gMusic) {
        std::puts("PLAYMUSIC:");
        std::puts(SDL_GetError());
    } else {
        Mix_PlayMusic(gMusic, -1);
        Mix_VolumeMusic(128);
    }
    gMusicVolume = 1.0;
    Mix_VolumeMusic(128);
}

void SetMusicVolume(double volume) {
    if (volume == gMusicVolume) return;
    gMusicVolume = volume;
    Mix_VolumeMusic(ToInt32(volume * 128.0));
}

void StopMusic() { ReleaseMusic(); }
