// The sound services as the engine's life cycle creates and releases them: the audio object
// (opening the mixer), the 256 sound slots, and at shutdown the music, the slots from the last
// to the first, and the audio object (closing the mixer).
#include "engine/sound/sound_services.h"

#include "engine/sound/audio_device.h"
#include "engine/sound/music.h"
#include "engine/sound/sound_sample.h"

void CreateSoundServices() {
    gAudio = new AudioDevice();
    gSoundSlots = new SoundSample[kSoundSlotCount];
}

void ReleaseSoundSlotsAndAudio() {
    delete[] gSoundSlots;  // destroys the slots from the last to the first
    gSoundSlots = nullptr;
    delete gAudio;
    gAudio = nullptr;
}
