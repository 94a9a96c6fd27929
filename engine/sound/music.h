// The current music (the file the music command loaded last) and its volume.
#pragma once

struct _Mix_Music;

// The music playing now, null when none.
extern _Mix_Music* gMusic;
// 0..1 as last set, -1.0 when not set.
extern double gMusicVolume;

// Stops and frees the music and marks the volume unset (the stop command and the shutdown).
void ReleaseMusic();
