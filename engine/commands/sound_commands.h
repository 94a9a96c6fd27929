// The language's sound and music commands: samples in slots 0..127, sound handles
// (channel + 256 x slot), the looping music and its volume. Leans on the audio object, the sound
// slots and the packed-archive records (general for samples, music for music).
#pragma once

#include "runtime/string/basic_string.h"

// Loads the named sample into slot n (above 127: 127; negative: no slot, nothing loaded). The
// name's own buffer receives the resolved path.
void LoadSound(BasicString& name, double n, double k);
// Plays slot n at volume 0..1: the sound handle, or -1.0 when nothing plays.
double PlaySound(double n, double pan, double volume);
// 1.0 while the handle's channel plays.
double IsSoundPlaying(double handle);
void StopAllSounds();

// Plays a music file looping forever; a name found nowhere does nothing.
void PLAYMUSIC(const BasicString& name);
// Music volume 0..1 (the mixer is only told of a change).
void SetMusicVolume(double volume);
void StopMusic();
