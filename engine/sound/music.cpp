// The current music and its volume; freeing the music also stops it.
#include "engine/sound/music.h"

#include <SDL_mixer.h>

Mix_Music* gMusic = nullptr;
double gMusicVolume = -1.0;

void ReleaseMusic() {
    gMusicVolume = -1.0;
    if (gMusic) Mix_FreeMusic(gMusic);
    gMusic = nullptr;
}
