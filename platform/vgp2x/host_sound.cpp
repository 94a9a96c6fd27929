// Quieting ALSA (see host_sound.h). SDL loads the same libasound this sets the handler in.
#include "platform/vgp2x/host_sound.h"

#include <alsa/asoundlib.h>

namespace vgp2x {

namespace {

void SayNothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietHostSoundLibrary() { snd_lib_error_set_handler(&SayNothing); }

}  // namespace vgp2x
