// The host's sound library under SDL's audio: ALSA prints its own reasons on standard error when
// it finds no card (eight lines for one missing device); the device says the one a player needs
// ("no sound: ...; the game plays silent") instead.
#pragma once

namespace vgp2x {

// Keeps ALSA's own error lines off standard error for the rest of the process.
void QuietHostSoundLibrary();

}  // namespace vgp2x
