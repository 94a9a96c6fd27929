// Stand-in until the sound objects land: there is no audio object, slot or music to create
// or release yet, so these steps do nothing.
#include "engine/shell/sound_services.h"

void CreateSoundServices() {}
void ReleaseMusic() {}
void ReleaseSoundSlotsAndAudio() {}
