// The sound services as the engine's life cycle sees them: the start-up creates the audio object
// (which opens the mixer) and the 256 sound slots; the shutdown first frees the music
// (ReleaseMusic, music.h: marking its volume unset) and later the slots, from the last to the
// first, and the audio object (which closes the mixer).
#pragma once

void CreateSoundServices();
void ReleaseSoundSlotsAndAudio();
