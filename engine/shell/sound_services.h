// The shell's view of the sound services: the start-up creates the audio object (which opens
// the mixer) and the 256 sound slots; the shutdown first frees the music (marking its volume
// unset) and later the slots, from the last to the first, and the audio object (which closes
// the mixer).
#pragma once

void CreateSoundServices();
void ReleaseMusic();
void ReleaseSoundSlotsAndAudio();
